// One visit of one server: the one place the visit's steps are written.
#ifndef SCAN_SCAN_VISIT_H
#define SCAN_SCAN_VISIT_H

#include <atomic>

#include "scan/operator_scan_client.h"
#include "scan/scan_settings.h"
#include "scan/visit_record.h"
#include "scan/visit_writer.h"

// What another thread may read of a visit still running: when it started
// and how long its connect took, set as soon as each is known.
struct VisitMarks {
    std::atomic<int64_t> startedUnixMs{0};
    std::atomic<int64_t> connectUs{kNoDuration};
};

// Configures the client for the entry, connects and joins, reads until the
// visit ends and disconnects; a visit that could not connect has nothing
// to disconnect. The channel is the client's already. The client's console
// text goes to progress, which hears of the result before the client says
// it disconnects. The visit ends by endByUs (MonotonicUs; 0: no such
// end), as a timeout when that cuts it. Fills record, and marks as it goes.
void VisitServer(OperatorScanClient* client, const ScanSettings& settings, const ServerEntry& entry, uint64_t endByUs,
                 VisitProgress* progress, VisitRecord* record, VisitMarks* marks = nullptr);

// The record of a visit that never filled one: `result` is kResultTimeout
// for one the time limit kept from starting, kResultInterrupted for one a
// stop cut short. A dotted address is the address that would have been
// used; a name's lookup is the visit's own.
void FillUnvisited(const ServerEntry& entry, VisitResult result, uint64_t elapsedMs, VisitRecord* record);

#endif
