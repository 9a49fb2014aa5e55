#include "cli/run_settings.h"

#include <stdio.h>
#include <string.h>

#include "text/ascii.h"
#include "text/bounded_text.h"
#include "text/seconds.h"
#include "visit/visit_round.h"

namespace {

const char* const kBuiltInServers[] = {
    "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9",
};
const int kBuiltInServerCount = sizeof kBuiltInServers / sizeof kBuiltInServers[0];

int IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

const long kSecondsDecimalsMax = 3;

// A logon field's shape: empty keeps the default; too long, or holding a
// byte `refused` names, is said in `why`; else the text is the field's.
int ReadLogonField(const char* text, int (*refused)(char), const char* refusal, char* field, size_t fieldSize,
                   char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    if (strlen(text) >= fieldSize) {
        snprintf(why, whySize, "longer than %d bytes", static_cast<int>(fieldSize) - 1);
        return 0;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (refused(*p)) {
            snprintf(why, whySize, "%s", refusal);
            return 0;
        }
    }
    CopyText(field, fieldSize, text);
    return 1;
}

int IsLineBreak(char c) { return c == '\r' || c == '\n'; }
int IsBlankOrControl(char c) { return c == ' ' || IsControlByte(c); }

}  // namespace

const Logon kGuestLogon = {"Guest", "Maple"};

int CheckLogonFits(const RunSettings& settings, const char* accountOrigin, char* why, size_t whySize) {
    size_t account = strlen(settings.logon.account);
    size_t password = strlen(settings.logon.password);
    if (account + password <= kLogonTextMax) return 1;
    snprintf(why, whySize,
             "%s and OPSCAN_PASSWORD together do not fit the logon line: with this account, the password may "
             "hold at most %u bytes",
             accountOrigin, static_cast<unsigned>(kLogonTextMax - account));
    return 0;
}

void SetDefaultSettings(RunSettings* settings) {
    char unused[kSettingErrorSize];
    ServerListBuilder builtIn;
    for (int i = 0; i < kBuiltInServerCount; ++i) {
        ReadServerEntry(kBuiltInServers[i], strlen(kBuiltInServers[i]), builtIn.Next(), unused, sizeof unused);
        builtIn.Keep();
    }
    builtIn.HandTo(&settings->servers);
    settings->channel[0] = '\0';  // until the operand or standard input gives one
    settings->logon = kGuestLogon;
    settings->logPath = nullptr;
    settings->logOrigin = "";
    settings->timeoutMs = 0;
    settings->maxTimeMs = 0;
    settings->parallel = 0;
    settings->readWholeList = 0;
    settings->family = 0;
}

int ReadFamily(const char* text, RunSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    if (strcmp(text, "4") != 0 && strcmp(text, "6") != 0) {
        snprintf(why, whySize, "must be 4 or 6");
        return 0;
    }
    settings->family = text[0] - '0';
    return 1;
}

int SetIpv4(const char*, RunSettings* settings, char*, size_t) {
    settings->family = 4;
    return 1;
}

int SetIpv6(const char*, RunSettings* settings, char*, size_t) {
    settings->family = 6;
    return 1;
}

int CheckServersFamily(const RunSettings& settings, char* why, size_t whySize) {
    char reason[kSettingErrorSize];
    for (int i = 0; i < settings.servers.count; ++i) {
        const ServerEntry& entry = settings.servers.entries[i];
        if (!EntryFitsFamily(entry, settings.family, reason, sizeof reason)) {
            snprintf(why, whySize, "server \"%s\": %s", entry.text, reason);
            return 0;
        }
    }
    return 1;
}

int ReadServerListSetting(const char* text, RunSettings* settings, char* why, size_t whySize) {
    return ReadServerList(text, &settings->servers, why, whySize);
}

int ReadPassword(const char* text, RunSettings* settings, char* why, size_t whySize) {
    return ReadLogonField(text, IsLineBreak, "holds a line break", settings->logon.password,
                          sizeof settings->logon.password, why, whySize);
}

int ReadAccount(const char* text, RunSettings* settings, char* why, size_t whySize) {
    return ReadLogonField(text, IsBlankOrControl, "holds a blank or a control byte", settings->logon.account,
                          sizeof settings->logon.account, why, whySize);
}

int ReadSecondsAsMs(const char* text, const SecondsSetting& setting, unsigned* value, char* why, size_t whySize) {
    unsigned ms = 0;
    long decimals = 0;
    if (!ReadSeconds(text, setting.maxMs, &ms, &decimals) || ms < setting.minMs) {
        snprintf(why, whySize, "not a number of seconds from %s", setting.bounds);
        return 0;
    }
    if (decimals > kSecondsDecimalsMax) {
        // Anything finer than a millisecond would be cut silently.
        snprintf(why, whySize, "more than three decimals: %s is kept to the millisecond", setting.name);
        return 0;
    }
    *value = ms;
    return 1;
}

int ReadTimeout(const char* text, RunSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    const SecondsSetting timeout = {kTimeoutMinMs, kTimeoutMaxMs, "0.1 to 86400", "the limit"};
    return ReadSecondsAsMs(text, timeout, &settings->timeoutMs, why, whySize);
}

int ReadMaxTime(const char* text, RunSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    const SecondsSetting maxTime = {kTimeoutMinMs, kTimeoutMaxMs, "0.1 to 86400", "the run's time limit"};
    return ReadSecondsAsMs(text, maxTime, &settings->maxTimeMs, why, whySize);
}

int ReadParallel(const char* text, RunSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    unsigned long count = 0;
    if (!ReadPlainDecimal(text, strlen(text), kServerCountMax, &count) || count == 0) {
        snprintf(why, whySize, "not a count of visits from 1 to %d", kServerCountMax);
        return 0;
    }
    settings->parallel = static_cast<int>(count);
    return 1;
}

VisitPlan RoundPlan(const RunSettings& settings, LogSink* log) {
    // Visits at once tell their log lines apart by the server; in turn they need not.
    VisitLog lines = {log, settings.parallel > 0};
    return {nullptr,
            settings.channel,
            &settings.logon,
            settings.timeoutMs,
            settings.readWholeList,
            lines,
            RoundDeadlineUs(settings.maxTimeMs),
            0,
            nullptr,
            nullptr,
            nullptr,
            settings.family};
}

int RoundThreads(const RunSettings& settings) {
    int wanted = settings.parallel > 0 ? settings.parallel : 1;
    return wanted < settings.servers.count ? wanted : settings.servers.count;
}
