/*
 * Builds the scan's settings in two layers: built-in values first, then whatever the environment
 * variables replace. The readers check a value whole before they touch settings, so a refused one
 * changes nothing there. They write only the reason into why, and LoadScanSettings puts the
 * variable's name in front of it.
 */
#include "scan/scan_settings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chat/bounded_text.h"

namespace {

const char* const kBuiltInServers[kServerCountMax] = {
    "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9",
};
const char kBuiltInPassword[] = "Maple";

int IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Four numbers 0 to 255 joined by dots. Leading zeros are refused: the
// address converter would read them as octal.
int IsDottedQuad(const char* text, size_t length) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= length || text[i] != '.') return 0;
            ++i;
        }
        size_t first = i;
        int value = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9' && i - first < 3) value = value * 10 + (text[i++] - '0');
        // At most three digits are taken, so in "1234" the 4 is left over and fails as a missing
        // dot or, in the last part, as text past the end. "0" passes, "01" does not.
        size_t digits = i - first;
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0')) return 0;
    }
    return i == length;
}

int IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

int ReadServerList(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    int count = 0;
    // Collected here first, so that a bad address late in the list leaves settings as they were.
    char servers[kServerCountMax][kServerAddressSize];
    for (const char* p = text; *p != '\0';) {
        if (IsSeparator(*p)) {
            ++p;
            continue;
        }
        size_t length = 0;
        while (p[length] != '\0' && !IsSeparator(p[length])) ++length;
        // Checked before the copy below, which would otherwise write past the last slot.
        if (count == kServerCountMax) {
            snprintf(why, whySize, "more than %d addresses", kServerCountMax);
            return 0;
        }
        if (!IsDottedQuad(p, length)) {
            snprintf(why, whySize, "address %d is not a dotted-decimal IPv4 address (four numbers 0 to 255)",
                     count + 1);
            return 0;
        }
        memcpy(servers[count], p, length);
        servers[count][length] = '\0';
        ++count;
        p += length;
    }
    // Reached by text of separators alone, such as ", ,"; unlike empty text, that is an error and
    // does not keep the default.
    if (count == 0) {
        snprintf(why, whySize, "holds no address");
        return 0;
    }
    memcpy(settings->servers, servers, sizeof servers);
    settings->serverCount = count;
    return 1;
}

int ReadPassword(const char* text, ScanSettings* settings, char* why, size_t whySize) {
    if (IsEmpty(text)) return 1;
    // The NUL needs a byte too, so the longest password accepted is kPasswordSize - 1 bytes.
    if (strlen(text) >= kPasswordSize) {
        snprintf(why, whySize, "longer than %d bytes", kPasswordSize - 1);
        return 0;
    }
    if (strpbrk(text, "\r\n") != nullptr) {
        snprintf(why, whySize, "holds a line break");
        return 0;
    }
    CopyText(settings->password, sizeof settings->password, text);
    return 1;
}

int LoadScanSettings(ScanSettings* settings, char* why, size_t whySize) {
    for (int i = 0; i < kServerCountMax; ++i) {
        CopyText(settings->servers[i], sizeof settings->servers[i], kBuiltInServers[i]);
    }
    settings->serverCount = kServerCountMax;
    CopyText(settings->password, sizeof settings->password, kBuiltInPassword);
    settings->logPath = nullptr;

    // Separate from why, since snprintf must not read from the buffer it writes.
    char reason[kSettingErrorSize];
    if (!ReadServerList(getenv("OPSCAN_SERVERS"), settings, reason, sizeof reason)) {
        snprintf(why, whySize, "OPSCAN_SERVERS: %s", reason);
        return 0;
    }
    if (!ReadPassword(getenv("OPSCAN_PASSWORD"), settings, reason, sizeof reason)) {
        snprintf(why, whySize, "OPSCAN_PASSWORD: %s", reason);
        return 0;
    }
    const char* logPath = getenv("OPSCAN_LOG");
    // Only the pointer is kept: the text belongs to the environment, and a later change to the
    // variable may invalidate it.
    if (!IsEmpty(logPath)) settings->logPath = logPath;
    return 1;
}
