// A watch: rounds of visits on a fixed schedule, each visit handed to the
// format's writer with the server's previous visit, each whole round with
// the counters since the start, and the end with them too.
#ifndef CLI_WATCH_MODE_H
#define CLI_WATCH_MODE_H

#include "cli/run_settings.h"
#include "cli/watch_keys.h"
#include "report/visit_writer.h"
#include "visit/log_sink.h"
#include "visit/visit_round.h"

struct WatchPlan {
    unsigned intervalMs;
    unsigned long rounds;  // 0: until a stop
    LogSink* log;          // the watch's log, open or not
    VisitRound* round;     // over slots started, and stopped by the stop that ends the watch
    VisitWriter* writer;   // the format's, for a watch
    WatchKeys* keys;       // the live view's keys, read while the watch waits; nullptr: none
};

// Runs rounds until plan.rounds are done or a stop is asked, then
// writer->EndRun, whose status it returns. The stop wait must be open
// (platform/stop_wait.h) and the stop signals caught so that they ask it.
// Log errors stay in plan.log.
int RunWatch(const RunSettings& settings, const WatchPlan& plan);

#endif
