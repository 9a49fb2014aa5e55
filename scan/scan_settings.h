// The scan's settings: the built-in defaults and the readers of each kind
// of value, which the command line and the OPSCAN_* variables share.
#ifndef SCAN_SCAN_SETTINGS_H
#define SCAN_SCAN_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "chat/chat_protocol.h"
#include "scan/server_entry.h"

enum {
    kServerCountMax = 64,
    kPasswordSize = kTextFieldSize,  // the client's field: a password that passes is never cut
    kAccountSize = kTextFieldSize,
    kChannelSize = 100,  // at most 99 bytes
    kParallelMax = kServerCountMax,
    kSettingErrorSize = 400,  // a whole message: what it is about, then the reason
    kSettingNameRoom = 32,    // what it is about: "OPSCAN_PARALLEL: " or "--parallel: "
    kSettingReasonSize = kSettingErrorSize - kSettingNameRoom,
    kShownTextMax = 60,
    kShownTextSize = kShownTextMax * 4 + 8,  // every byte escaped, and "..."
};

const unsigned kTimeoutMinMs = 100;
const unsigned kTimeoutMaxMs = 86400u * 1000u;

struct ScanSettings {
    ServerEntry servers[kServerCountMax];
    int serverCount;
    char password[kPasswordSize];
    char account[kAccountSize];
    const char* logPath;    // nullptr: no log
    const char* logOrigin;  // where logPath came from, to name it in messages
    unsigned timeoutMs;     // 0: none
    unsigned maxTimeMs;     // the whole scan's limit, and each watch round's; 0: none
    int parallel;           // visits at once; 0: one after the other, as always
    int readWholeList;      // read each channel's member list to its end, not to its first operator
};

// Each reader returns 1 and fills its part of settings, or returns 0 and
// says in `why` what is wrong (never repeating a password). Null or empty
// text keeps the default.
int ReadServerList(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadPassword(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadAccount(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadTimeout(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadParallel(const char* text, ScanSettings* settings, char* why, size_t whySize);
int ReadMaxTime(const char* text, ScanSettings* settings, char* why, size_t whySize);

// A setting given in seconds: its bounds, the bounds as messages write
// them ("0.1 to 86400"), and what messages call it ("the limit").
struct SecondsSetting {
    unsigned minMs;
    unsigned maxMs;
    const char* bounds;
    const char* name;
};

// Seconds as digits with an optional fraction of at most three decimals
// ("2.5"), kept to the millisecond: 1 and *value when they lie within the
// setting's bounds; else 0 and why, and *value is unchanged.
int ReadSecondsAsMs(const char* text, const SecondsSetting& setting, unsigned* value, char* why, size_t whySize);

// Nonzero when the channel can be joined as given: 1 to 99 bytes and no
// control byte, so it cannot put a second line on the wire.
int CheckChannel(const char* channel, char* why, size_t whySize);

// Nonzero when account and password fit one logon line together, as each
// may pass its own check and the two still not; `why` then names the
// account's origin and OPSCAN_PASSWORD, and says what room the password has.
int CheckLogonFits(const ScanSettings& settings, const char* accountOrigin, char* why, size_t whySize);

// What the user wrote, for a message: cut to kShownTextMax bytes and "...",
// with control bytes escaped so that a message never drives the terminal.
void ShowUserText(char* shown, size_t size, const char* text, size_t length);

// The built-in defaults.
void SetDefaultSettings(ScanSettings* settings);

#endif
