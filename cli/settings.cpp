#include "cli/settings.h"

#include <stdio.h>
#include <string.h>

#include "cli/server_entry.h"
#include "text/ascii.h"
#include "text/bounded_text.h"

namespace {

const char* const kBuiltInServers[] = {
    "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9",
};
const int kBuiltInServerCount = sizeof kBuiltInServers / sizeof kBuiltInServers[0];
const char kBuiltInPassword[] = "Maple";
const char kBuiltInAccount[] = "Guest";

// Commas and every blank, line ends included, so a file's lines can be given as they are.
int IsSeparator(char c) { return c == ',' || IsBlankByte(c); }

int IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

const long kSecondsDecimalsMax = 3;

// A logon field's shape: empty keeps the default; too long, or holding a
// byte `refused` names, is said in `why`; else the text is the field's.
int ReadLogonField(const char* text, int (*refused)(char), const char* refusal, char* field, size_t fieldSize,
                   char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    // The field also holds the closing NUL, so text of exactly fieldSize bytes is already too
    // long.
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

void ShowUserText(char* shown, size_t size, const char* text, size_t length) {
    // Room for the kept bytes, "..." and the NUL. The precision stops snprintf at the kept bytes,
    // so text needs no NUL of its own, as when ReadServerList shows an entry from the middle of
    // its list.
    char cut[kShownTextMax + 4];
    int kept = length > kShownTextMax ? kShownTextMax : static_cast<int>(length);
    snprintf(cut, sizeof cut, "%.*s%s", kept, text, length > kShownTextMax ? "..." : "");
    EscapeControlBytes(shown, size, cut);
}

int CheckLogonFits(const ScanSettings& settings, const char* accountOrigin, char* why, size_t whySize) {
    size_t account = strlen(settings.account);
    size_t password = strlen(settings.password);
    if (account + password <= kLogonTextMax) return 1;
    snprintf(why, whySize,
             "%s and OPSCAN_PASSWORD together do not fit the logon line: with this account, the password may "
             "hold at most %u bytes",
             accountOrigin, static_cast<unsigned>(kLogonTextMax - account));
    return 0;
}

void SetDefaultSettings(ScanSettings* settings) {
    char unused[kSettingErrorSize];
    settings->serverCount = 0;
    for (int i = 0; i < kBuiltInServerCount; ++i) {
        // No port is given, so each entry gets the default one. The result is not looked at, so a
        // change to the built-in list must keep to entries that ReadServerEntry accepts.
        ReadServerEntry(kBuiltInServers[i], strlen(kBuiltInServers[i]), &settings->servers[i], unused, sizeof unused);
    }
    settings->serverCount = kBuiltInServerCount;
    CopyText(settings->password, sizeof settings->password, kBuiltInPassword);
    CopyText(settings->account, sizeof settings->account, kBuiltInAccount);
    settings->logPath = nullptr;
    settings->logOrigin = "";
    settings->timeoutMs = 0;
    settings->maxTimeMs = 0;
    settings->parallel = 0;
    settings->readWholeList = 0;
}

int ReadServerList(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    // Read into a list of our own, so a refused list leaves the old one whole.
    static ServerEntry servers[kServerCountMax];
    int count = 0;
    for (const char* p = text; *p != '\0';) {
        if (IsSeparator(*p)) {
            ++p;
            continue;
        }
        size_t length = 0;
        while (p[length] != '\0' && !IsSeparator(p[length])) ++length;
        // Checked only when another entry is found, so exactly kServerCountMax entries pass, even
        // with separators after the last; it also keeps the index below within servers.
        if (count == kServerCountMax) {
            snprintf(why, whySize, "more than %d servers", kServerCountMax);
            return 0;
        }
        char reason[kSettingReasonSize];
        if (!ReadServerEntry(p, length, &servers[count], reason, sizeof reason)) {
            char shown[kShownTextSize];
            ShowUserText(shown, sizeof shown, p, length);
            snprintf(why, whySize, "entry %d, \"%s\": %s", count + 1, shown, reason);
            return 0;
        }
        ++count;
        p += length;
    }
    // Text such as ", ," is not empty but has only separators; it is refused, where empty text
    // keeps the default.
    if (count == 0) {
        snprintf(why, whySize, "holds no server");
        return 0;
    }
    memcpy(settings->servers, servers, sizeof servers[0] * static_cast<size_t>(count));
    settings->serverCount = count;
    return 1;
}

// Spaces and other control bytes may stand in a password; only CR and LF are refused, since either
// could break the logon line in two.
int ReadPassword(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    return ReadLogonField(text, IsLineBreak, "holds a line break", settings->password, sizeof settings->password, why,
                          whySize);
}

int ReadAccount(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    return ReadLogonField(text, IsBlankOrControl, "holds a blank or a control byte", settings->account,
                          sizeof settings->account, why, whySize);
}

// Seconds as digits with an optional fraction ("2.5"), kept to the millisecond.
int ReadSecondsAsMs(const char* text, const SecondsSetting& setting, unsigned* value, char* why, size_t whySize) {
    const char* p = text;
    // The loop stops once seconds passes the maximum, so a long run of digits cannot overflow.
    // With a maximum of 86400000 ms, "999999" stops at 99999 with a 9 left unread, and the check
    // below refuses it.
    unsigned long long seconds = 0;
    while (IsAsciiDigit(*p) && seconds <= setting.maxMs / 1000) seconds = seconds * 10 + (*p++ - '0');
    // At least one digit must come first, so ".5", "+2" and empty text are refused.
    int wellFormed = p > text;
    unsigned long long fractionMs = 0;
    long decimals = 0;
    if (wellFormed && *p == '.') {
        const char* fraction = ++p;
        // scale is 100, 10, 1 and then 0, so digits past the third add nothing but are still
        // counted: "2.5" gives 500, "2.0625" gives 62 with four decimals.
        for (unsigned scale = 100; IsAsciiDigit(*p); ++p, scale /= 10)
            fractionMs += static_cast<unsigned long long>(*p - '0') * scale;
        decimals = p - fraction;
        wellFormed = decimals > 0;
    }
    unsigned long long ms = seconds * 1000 + fractionMs;
    if (!wellFormed || *p != '\0' || ms < setting.minMs || ms > setting.maxMs) {
        snprintf(why, whySize, "not a number of seconds from %s", setting.bounds);
        return 0;
    }
    // Tested after the bounds, on the cut value: with a maximum of 86400000 ms, "86400.0004"
    // passes them and is refused here. Trailing zeros count too, so "1.0000" is refused.
    if (decimals > kSecondsDecimalsMax) {
        // Anything finer than a millisecond would be cut silently.
        snprintf(why, whySize, "more than three decimals: %s is kept to the millisecond", setting.name);
        return 0;
    }
    *value = static_cast<unsigned>(ms);
    return 1;
}

int ReadTimeout(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    // The bounds text is what a refusal shows the user, so it must change with the two constants.
    const SecondsSetting timeout = {kTimeoutMinMs, kTimeoutMaxMs, "0.1 to 86400", "the limit"};
    return ReadSecondsAsMs(text, timeout, &settings->timeoutMs, why, whySize);
}

int ReadMaxTime(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    const SecondsSetting maxTime = {kTimeoutMinMs, kTimeoutMaxMs, "0.1 to 86400", "the run's time limit"};
    return ReadSecondsAsMs(text, maxTime, &settings->maxTimeMs, why, whySize);
}

int ReadParallel(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    unsigned long count = 0;
    // A typed 0 is refused, so parallel keeps the 0 of SetDefaultSettings only when no count was
    // given.
    if (!ReadPlainDecimal(text, strlen(text), kParallelMax, &count) || count == 0) {
        snprintf(why, whySize, "not a count of visits from 1 to %d", kParallelMax);
        return 0;
    }
    settings->parallel = static_cast<int>(count);
    return 1;
}

int CheckChannel(const char* channel, char* why, size_t whySize) {
    size_t length = strlen(channel);
    const char* problem = nullptr;
    if (length == 0) {
        problem = "is empty";
    } else if (length >= kChannelSize) {
        // The 99 is written out, so it must follow kChannelSize.
        problem = "is longer than 99 bytes";
    } else {
        for (const char* p = channel; *p != '\0' && problem == nullptr; ++p) {
            if (IsControlByte(*p)) problem = "holds a control byte";
        }
    }
    if (problem == nullptr) return 1;
    snprintf(why, whySize, "the channel %s", problem);
    return 0;
}

const char* const kGuestLogon[2] = {kBuiltInAccount, kBuiltInPassword};
