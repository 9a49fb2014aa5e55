// What a run runs with, as plain data: the servers, the channel, the logon,
// the limits; the readers of each kind of setting, which the command line
// and the OPSCAN_* variables share; the built-in defaults; and what a round
// of visits is given of them.
#ifndef CLI_RUN_SETTINGS_H
#define CLI_RUN_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "text/shown_text.h"
#include "visit/channel_name.h"
#include "visit/log_sink.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"

struct RunSettings {
    ServerList servers;
    char channel[kChannelSize];  // the CHANNEL operand, or the word read for it; "": not yet given
    Logon logon;
    const char* logPath;    // nullptr: no log
    const char* logOrigin;  // where logPath came from, to name it in messages
    unsigned timeoutMs;     // 0: none
    unsigned maxTimeMs;     // the whole scan's limit, and each watch round's; 0: none
    int parallel;           // visits at once; 0: one after the other, as always
    int readWholeList;      // read each channel's member list to its end, not to its first operator
    int family;             // -4, -6 or OPSCAN_FAMILY: 4 or 6; 0: both
};

// Each reader returns 1 and fills its part of settings, or returns 0 and
// says in `why` what is wrong (never repeating a password). Null or empty
// text keeps the default.
int ReadServerListSetting(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadPassword(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadAccount(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadTimeout(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadParallel(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadMaxTime(const char* text, RunSettings* settings, char* why, size_t whySize);
int ReadFamily(const char* text, RunSettings* settings, char* why, size_t whySize);
int SetIpv4(const char* text, RunSettings* settings, char* why, size_t whySize);
int SetIpv6(const char* text, RunSettings* settings, char* why, size_t whySize);
// 1 when every entry of the list can be visited over the family the run
// keeps to; else 0 and which entry cannot, and why.
int CheckServersFamily(const RunSettings& settings, char* why, size_t whySize);

// A setting given in seconds: its bounds, the bounds as messages write
// them ("0.1 to 86400"), and what messages call it ("the limit").
struct SecondsSetting {
    unsigned minMs;
    unsigned maxMs;
    const char* bounds;
    const char* name;
};

// Seconds (text/seconds.h) of at most three decimals, kept to the
// millisecond: 1 and *value when they lie within the setting's bounds;
// else 0 and why, and *value is unchanged.
int ReadSecondsAsMs(const char* text, const SecondsSetting& setting, unsigned* value, char* why, size_t whySize);

// Nonzero when account and password fit one logon line together, as each
// may pass its own check and the two still not; `why` then names the
// account's origin and OPSCAN_PASSWORD, and says what room the password has.
int CheckLogonFits(const RunSettings& settings, const char* accountOrigin, char* why, size_t whySize);

// The built-in defaults.
void SetDefaultSettings(RunSettings* settings);

// The built-in account and its password, as no account is given.
extern const Logon kGuestLogon;

// What every visit of a round that starts now is given (each its own
// entry), its log lines to log, which is open or not.
VisitPlan RoundPlan(const RunSettings& settings, LogSink* log);
// How many visits of a round run at once: -j, or one after the other, and
// never more than there are servers.
int RoundThreads(const RunSettings& settings);

#endif
