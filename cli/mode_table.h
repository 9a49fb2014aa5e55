// The ways opscan runs, one row each: a scan of every server once, a watch,
// or the exporter. The mode is decided once, from the options, and
// everything the rest of the run asks of it is read from its row; each
// option row says which modes take it (cli/option_table.h).
#ifndef CLI_MODE_TABLE_H
#define CLI_MODE_TABLE_H

#include <stddef.h>

#include "report/format_table.h"

struct Run;
struct RunOptions;

struct ModeRow {
    RunMode mode;
    const char* option;    // the option that asks for it ("--watch"); nullptr: the default
    const char* refusal;   // said after an option it does not take; nullptr: "needs" a mode's option
    int writesFormat;      // its output is the format's: the format's writer, line and status apply
    int quiet;             // no banner, prompt or key wait, whatever the format
    int (*run)(Run* run);  // the mode's one entry: returns the exit status
};

// The bit of an option row's modes that stands for `mode`.
constexpr unsigned ModeBit(RunMode mode) { return 1u << mode; }

// The mode the options ask for: --listen the exporter, --watch or --live a
// watch, else a scan. Taken as the options stand, whether read whole or not.
const ModeRow* DecideMode(const RunOptions& options);

// The first option given (taken[i]: the command line gave kOptionRows[i])
// that the mode does not take: 0, and why, refusing it; else 1.
int CheckModeOptions(const ModeRow& mode, const unsigned char* taken, char* why, size_t whySize);

#endif
