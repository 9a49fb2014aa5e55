// The visits written together, as the writers of the monitoring formats
// read them: a scan's, a watch round's, or one probe's.
#ifndef REPORT_VISITS_REPORT_H
#define REPORT_VISITS_REPORT_H

#include <stdint.h>

#include "visit/record.h"
#include "visit/server_entry.h"

struct VisitsReport {
    const char* channel;
    const ServerEntry* servers;  // in list order
    const VisitRecord* records;  // records[i] is the visit of servers[i]
    int count;
    int usersCounted;     // --all: the member lists were read (each to its end, or as far as it went)
    uint64_t durationMs;  // every visit of them, from the first's start to the last's end
    int64_t endedUnixMs;  // wall clock when the last ended
    unsigned limitMs;     // their time limit (--max-time, or the probe's); 0: none
};

#endif
