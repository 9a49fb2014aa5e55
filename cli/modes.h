// The ways opscan runs, each over the one set of visit threads: a scan of
// every server once, a watch, or the exporter.
#ifndef CLI_MODES_H
#define CLI_MODES_H

#include "cli/run.h"
#include "report/format_table.h"

// The banner, the channel, one round of visits handed to the writer that
// `start` makes, the scan's end, the key wait. Returns the exit status; a
// stop ends the process as the stop would have.
int RunScanMode(Run* run, StartWriter start);

// The exporter (--listen) over the visit threads, until a stop. Returns the exit status.
int RunExporterMode(Run* run);

// Rounds until --count or a stop, then the writer's end. Ends the process
// with the visit threads still waiting, so that no destructor runs under them.
[[noreturn]] void RunWatchMode(Run* run, StartWriter start);

#endif
