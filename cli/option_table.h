// The options, one row each: the command line, the environment, --help and
// which modes take each option are all read from this table.
#ifndef CLI_OPTION_TABLE_H
#define CLI_OPTION_TABLE_H

#include <stddef.h>

#include "cli/mode_table.h"
#include "cli/options.h"
#include "cli/run_settings.h"

// What a reader may write into, and the name its value came under
// ("--log" or "OPSCAN_LOG") for a reader that keeps it for later messages.
struct OptionTarget {
    RunSettings* settings;
    RunOptions* options;
    const char* origin;
    CommandLineResult ending;  // set by --help and --version: stop reading, do that
};

// Returns 1, or 0 with the reason in `why`. `value` is null for a flag and
// for an unset variable; a reader keeps the default for null or empty text.
typedef int (*OptionReader)(const char* value, OptionTarget* into, char* why, size_t whySize);

// Which modes take an option: the others refuse it (cli/mode_table.h).
enum : unsigned {
    kEveryMode = ModeBit(kModeScan) | ModeBit(kModeWatch) | ModeBit(kModeExporter),
    kScanOrWatch = ModeBit(kModeScan) | ModeBit(kModeWatch),  // they write the format's output
    kWatchOnly = ModeBit(kModeWatch),
    kExporterOnly = ModeBit(kModeExporter),
};

struct OptionRow {
    char shortName;        // 0: none
    const char* longName;  // "--servers"; nullptr: a setting of the environment only
    const char* variable;  // "OPSCAN_SERVERS"; nullptr: none
    unsigned modes;        // ModeBit of each mode that takes it
    OptionReader read;
    const char* argument;  // "LIST"; "[=FILE]": a value that may be left out; nullptr: a flag, which takes no value
    const char* help;      // its lines for --help, '\n' between them
};

// A row's reader is one of the readers of cli/run_settings.h, as
// IntoSettings<ReadServerListSetting>, or one that writes RunOptions, as
// IntoOptions<ReadSomething>.
typedef int (*SettingsReader)(const char* value, RunSettings* settings, char* why, size_t whySize);
typedef int (*OptionsReader)(const char* value, RunOptions* options, char* why, size_t whySize);

template <SettingsReader read>
int IntoSettings(const char* value, OptionTarget* into, char* why, size_t whySize) {
    return read(value, into->settings, why, whySize);
}

template <OptionsReader read>
int IntoOptions(const char* value, OptionTarget* into, char* why, size_t whySize) {
    return read(value, into->options, why, whySize);
}

enum { kOptionRowsMax = 40 };

// A row whose value may be left out (its reader then gets nullptr): given only as --name=VALUE.
inline int TakesOptionalValue(const OptionRow& row) { return row.argument != nullptr && row.argument[0] == '['; }

extern const OptionRow kOptionRows[];
extern const int kOptionRowCount;

#endif
