// The scan's settings: the built-in defaults and the OPSCAN_* environment
// variables that replace them.
#ifndef SCAN_SCAN_SETTINGS_H
#define SCAN_SCAN_SETTINGS_H

#include <stddef.h>

enum {
    kServerCountMax = 9,
    kServerAddressSize = 20,  // dotted-decimal IPv4 with its NUL
    kPasswordSize = 128,
    kSettingErrorSize = 160,
};

struct ScanSettings {
    char servers[kServerCountMax][kServerAddressSize];
    int serverCount;
    char password[kPasswordSize];
    const char* logPath;  // nullptr: no log
};

// Each reader returns 1 and fills its part of settings, or returns 0 and
// says in `why` what is wrong (never repeating a password). Null or empty
// text keeps the default.
int ReadServerList(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadPassword(const char* text, ScanSettings* settings, char* why, size_t whySize);

// The defaults, then each OPSCAN_* variable; on failure `why` names the variable.
int LoadScanSettings(ScanSettings* settings, char* why, size_t whySize);

#endif
