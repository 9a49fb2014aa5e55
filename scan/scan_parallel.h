// The visits of a scan, on threads of their own, with their results handed
// on in list order, and what a stop asked from outside keeps of them.
#ifndef SCAN_SCAN_PARALLEL_H
#define SCAN_SCAN_PARALLEL_H

#include "scan/log_sink.h"
#include "scan/scan_output.h"
#include "scan/scan_settings.h"
#include "scan/visit_record.h"
#include "scan/visit_writer.h"

// Takes one visit's record; its console text is the writer's. A visit
// still running when a stop came has kResultInterrupted.
typedef void (*DeliverVisit)(int index, const VisitRecord& outcome, void* context);

struct VisitPlan {
    const ScanSettings* settings;  // settings->parallel: visits at once; 0: in turn
    const char* channel;
    LogSink* log;         // the scan's log, open or not
    VisitWriter* writer;  // gives each visit the output point of its console text
};

// Visits every server of the plan, up to settings->parallel at once, each
// with a client of its own, or one after the other with the console text
// written as it comes. Calls deliver on this thread for each visit in list
// order, as soon as it and every visit before it are done. When a stop is
// asked (platform/stop_signals.h), delivers at once every visit that has
// ended and every one still running, in list order, and returns without
// waiting for those; the caller then ends the process. Visit threads that
// cannot be started are said so once on stderr; the visits go on with the
// others, or on this thread when none started.
void VisitAll(const VisitPlan& plan, DeliverVisit deliver, void* context);

#endif
