// The ways opscan runs, one row each: a scan of every server once, a watch,
// or the exporter. The mode is decided once, from the options, and what the
// rest of the run asks of it is read from its row; each option row says
// which modes take it (cli/option_table.h).
#ifndef CLI_MODE_TABLE_H
#define CLI_MODE_TABLE_H

#include "report/format_table.h"

struct Run;
struct RunOptions;

struct ModeRow {
    RunMode mode;
    const char* option;    // the option that asks for it ("--watch"); nullptr: the default
    const char* refusal;   // said after an option it does not take; nullptr: "needs" a mode's option
    int writesFormat;      // its output is the format's: the format's writer, line and status apply
    int quiet;             // no banner, prompt or key wait, whatever the format
    int (*run)(Run* run);  // the mode's one entry, below: returns the exit status
};

// The bit of an option row's modes that stands for `mode`.
constexpr unsigned ModeBit(RunMode mode) { return 1u << mode; }

// The mode the options ask for: --listen the exporter, --watch or --live a
// watch, else a scan. Taken as the options stand, whether read whole or not.
const ModeRow* DecideMode(const RunOptions& options);
const ModeRow& ModeRowOf(RunMode mode);

// Each mode's entry, in a file of its own (cli/scan_mode.cpp and so on).
// The scan: the banner, the channel, one round of every server handed to
// the format's writer in list order, the round's end, the key wait; a stop
// ends the process as the stop would have.
int RunScanMode(Run* run);
// Rounds on a schedule until --count or a stop, then the writer's end; the
// process ends there, with the visit threads still waiting.
int RunWatchMode(Run* run);
// The exporter (--listen): serve/'s daemon over the visit threads, until a stop.
int RunExporterMode(Run* run);

#endif
