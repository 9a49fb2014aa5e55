// A whole scan as the writers of the monitoring formats read it.
#ifndef REPORT_SCAN_REPORT_H
#define REPORT_SCAN_REPORT_H

#include <stdint.h>

#include "visit/record.h"
#include "visit/settings.h"

struct ScanReport {
    const char* channel;
    const ServerEntry* servers;  // in list order
    const VisitRecord* records;  // records[i] is the visit of servers[i]
    int count;
    int usersCounted;     // --all: the member lists were read (each to its end, or as far as it went)
    uint64_t durationMs;  // the whole scan
    int64_t endedUnixMs;  // wall clock when the scan ended
    unsigned limitMs;     // the scan's time limit (--max-time); 0: none
};

#endif
