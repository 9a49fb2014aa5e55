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
    int usersCounted;     // the member lists were read to their end (--all)
    uint64_t durationMs;  // the whole scan
    int64_t endedUnixMs;  // wall clock when the scan ended
};

#endif
