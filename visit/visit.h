// One visit of one server: the one place the visit's steps are written,
// and the one place a record is begun.
#ifndef VISIT_VISIT_H
#define VISIT_VISIT_H

#include <stdint.h>

#include <atomic>

#include "visit/operator_client.h"
#include "visit/progress.h"
#include "visit/record.h"
#include "visit/settings.h"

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
void VisitServer(OperatorClient* client, const RunSettings& settings, const ServerEntry& entry, uint64_t endByUs,
                 VisitProgress* progress, VisitRecord* record, VisitMarks* marks = nullptr);

// A record with `result` and nothing a visit would have found: no times,
// no operators; the address only where the entry is one. For a visit that
// began, with result kResultNone, and for one that never ran or was cut short.
void BeginRecord(const ServerEntry& entry, VisitResult result, VisitRecord* record);

#endif
