// The readers of each kind of setting, which the command line and the
// OPSCAN_* variables share, and the built-in defaults.
#ifndef CLI_SETTINGS_H
#define CLI_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "visit/settings.h"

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

// The built-in account and its password, as no account is given.
extern const char* const kGuestLogon[2];

#endif
