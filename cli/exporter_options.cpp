#include "cli/exporter_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/run_settings.h"
#include "platform/net.h"
#include "text/ascii.h"
#include "visit/server_entry.h"

namespace {

// Where the port begins in HOST:PORT or [ADDR]:PORT; nullptr when there is none.
const char* PortOf(const char* text) {
    if (text[0] == '[') {
        const char* close = strchr(text, ']');
        return close != nullptr && close[1] == ':' && close[2] != '\0' ? close + 2 : nullptr;
    }
    const char* colon = strchr(text, ':');
    if (colon == nullptr || strchr(colon + 1, ':') != nullptr) return nullptr;  // none, or a bare IPv6 address
    return colon[1] != '\0' ? colon + 1 : nullptr;
}

}  // namespace

int ReadListenAddress(const char* text, RunOptions* options, char* why, size_t whySize) {
    if (PortOf(text) == nullptr && !(text[0] == ':' && text[1] != '\0')) {
        snprintf(why, whySize, "not [HOST]:PORT (the port is needed; an IPv6 address in brackets)");
        return 0;
    }
    char written[kServerFieldSize + 8];
    // ":PORT" is every interface and both families, as exporters write it.
    snprintf(written, sizeof written, "%s%s", text[0] == ':' ? "[::]" : "", text);
    ServerEntry entry;
    char reason[kSettingReasonSize];
    if (!ReadServerEntry(written, strlen(written), &entry, reason, sizeof reason)) {
        snprintf(why, whySize, "%s", reason);
        return 0;
    }
    if (entry.address.family == 0) {
        snprintf(why, whySize, "HOST must be an address, not a name");
        return 0;
    }
    options->listenGiven = 1;
    options->listenAddress = entry.address;
    options->listenPort = entry.port;
    return 1;
}

int ReadWebConfigPath(const char* text, RunOptions* options, char*, size_t) {
    options->webConfigPath = text;
    return 1;
}

int SetAllowAnyTarget(const char*, RunOptions* options, char*, size_t) {
    options->allowAnyTarget = 1;
    return 1;
}

int ReadAnyTargetAccount(const char* text, RunOptions* options, char* why, size_t whySize) {
    if (text == nullptr || text[0] == '\0' || strcmp(text, "0") == 0) return 1;
    if (strcmp(text, "1") != 0) {
        snprintf(why, whySize, "not 0 or 1");
        return 0;
    }
    options->anyTargetAccount = 1;
    return 1;
}

int ReadTimeoutOffset(const char* text, RunOptions* options, char* why, size_t whySize) {
    const SecondsSetting offset = {0, kTimeoutOffsetMaxMs, "0 to 60", "the offset"};
    return ReadSecondsAsMs(text, offset, &options->timeoutOffsetMs, why, whySize);
}

int ReadHistoryLimit(const char* text, RunOptions* options, char* why, size_t whySize) {
    char* end = nullptr;
    unsigned long limit = IsAsciiDigit(text[0]) ? strtoul(text, &end, 10) : 0;
    if (end == nullptr || *end != '\0' || limit > kHistoryLimitMax) {
        snprintf(why, whySize, "not a whole number from 0 to %d", kHistoryLimitMax);
        return 0;
    }
    options->historyLimit = static_cast<int>(limit);
    return 1;
}

int ReadLogFormat(const char* text, RunOptions* options, char* why, size_t whySize) {
    if (strcmp(text, "logfmt") == 0) {
        options->logFormat = kFormatLogfmt;
    } else if (strcmp(text, "json") == 0) {
        options->logFormat = kFormatJson;
    } else {
        snprintf(why, whySize, "not logfmt or json");
        return 0;
    }
    return 1;
}

int ReadLogLevel(const char* text, RunOptions* options, char* why, size_t whySize) {
    static const char* const kNames[] = {"debug", "info", "warn", "error"};
    for (int level = kLevelDebug; level <= kLevelError; ++level) {
        if (strcmp(text, kNames[level]) != 0) continue;
        options->logLevel = level;
        if (options->logFormat == kFormatPlain) options->logFormat = kFormatLogfmt;
        return 1;
    }
    snprintf(why, whySize, "not debug, info, warn or error");
    return 0;
}
