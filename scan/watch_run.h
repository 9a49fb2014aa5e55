// A watch: rounds of visits on a fixed schedule, a line for each visit
// that changed, and a summary at the end.
#ifndef SCAN_WATCH_RUN_H
#define SCAN_WATCH_RUN_H

#include "scan/log_sink.h"
#include "scan/scan_settings.h"
#include "scan/visit_pool.h"

struct WatchPlan {
    unsigned intervalMs;
    unsigned long rounds;     // 0: until a stop
    int json;                 // JSON lines and no summary
    int all;                  // every operator kept
    const char* metricsPath;  // the metrics replace this file after every round; nullptr: none
    LogSink* log;             // the watch's log, open or not
    VisitPool* pool;          // started, and stopped by the stop that ends the watch
};

// Runs rounds until plan.rounds are done or a stop is asked, writing to
// standard output as each visit ends, in list order, and in text the
// summary at the end. The stop wait must be open (platform/stop_wait.h)
// and the stop signals caught so that they ask it. With metricsPath the
// metrics of each round, with the counters since the start, replace that
// file whole; the first failure to replace it is reported on standard
// error and put in *metricsError. Log errors stay in plan.log.
void RunWatch(const ScanSettings& settings, const char* channel, const WatchPlan& plan, int* metricsError);

#endif
