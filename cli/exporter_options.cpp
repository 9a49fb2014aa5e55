#include "cli/exporter_options.h"

#include <stdio.h>
#include <string.h>

#include "cli/run_settings.h"
#include "platform/net.h"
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
