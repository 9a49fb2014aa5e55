// Visits that overlap, with their results handed on in list order.
#ifndef SCAN_SCAN_PARALLEL_H
#define SCAN_SCAN_PARALLEL_H

#include "scan/scan_output.h"
#include "scan/scan_settings.h"
#include "scan/visit_record.h"

// Takes one finished visit: its console text (empty in JSON mode) and outcome.
typedef void (*DeliverVisit)(int index, const BlockOutput& text, const VisitRecord& outcome, void* context);

// Visits every server of settings with up to settings.parallel visits at
// once, each with a client of its own, and calls deliver on this thread for
// each visit in list order, as soon as it and every visit before it are
// done. Returns the error code of the first log write that failed, or 0.
int VisitInParallel(const ScanSettings& settings, const char* channel, int json, DeliverVisit deliver, void* context);

#endif
