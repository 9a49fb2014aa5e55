// What the command line asks beside the settings: the mode, the format and
// its options, the watch's, the exporter's; and how reading it ended.
#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

#include <stdint.h>

#include "platform/net.h"
#include "report/format_table.h"
#include "report/nagios_range.h"

struct ModeRow;

struct RunOptions {
    const ModeRow* mode;  // decided from the rest (cli/mode_table.h)
    int noWait;           // no key wait at the end
    const FormatRow* format;
    const char* outputPath;  // -o: the file the output replaces; nullptr: standard output
    NagiosRange warning, critical;
    int warningGiven, criticalGiven;
    const char* serversFile;   // --servers-file: the list's file, "-" for standard input; nullptr: none
    unsigned watchMs;          // --watch: the rounds' interval; 0: one scan, as always
    unsigned long watchCount;  // --count: rounds to run; 0: until a signal
    int live;                  // --live: the watch as a screen redrawn in place
    int listenGiven;           // --listen: run as an exporter
    NetAddress listenAddress;  // [::] (the default, and ":PORT"): every interface, both families
    uint16_t listenPort;
    const char* webConfigPath;  // --web-config; nullptr: plain HTTP, no users
    int allowAnyTarget;         // probe servers that are not in the list too
    int anyTargetAccount;       // OPSCAN_ANY_TARGET_ACCOUNT=1: and log on there with the account
    unsigned timeoutOffsetMs;   // left of a scrape's time limit for the answer
    int historyLimit;           // --history-limit: recent probes kept, and recent failed ones
    int logFormat;              // --log-format: EventFormat (serve/event_log.h); plain without it or --log-level
    int logLevel;               // --log-level: EventLevel
    int trace;                  // --trace: each visit's transcript after its result
    const char* tracePath;      // --trace=FILE; nullptr: standard error
};

enum CommandLineResult {
    kRunMode,
    kShowHelp,
    kShowVersion,
    kUsageError,    // a bad option, value or operand: `why` says which
    kSettingError,  // a bad OPSCAN_* variable: `why` names it
};

#endif
