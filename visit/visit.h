// One visit of one server: the one place the visit's steps are written,
// and the one place a record is begun.
#ifndef VISIT_VISIT_H
#define VISIT_VISIT_H

#include <stdint.h>

#include "visit/operator_client.h"
#include "visit/progress.h"
#include "visit/record.h"
#include "visit/settings.h"

// Configures the client for the entry, connects and joins, reads until the
// visit ends and disconnects; a visit that could not connect has nothing
// to disconnect. The channel is the client's already. The client's console
// text goes to progress, which hears of the result before the client says
// it disconnects. deadlineMs (MonotonicMs; 0: none) closes the visit where
// it stands, and its result is then kResultTimeout. Fills record.
void VisitServer(OperatorScanClient* client, const ScanSettings& settings, const ServerEntry& entry,
                 VisitProgress* progress, uint64_t deadlineMs, VisitRecord* record);

// A record with `result` and nothing a visit would have found: no times,
// no operators; the address only where the entry is one. For a visit that
// began, with result kResultNone, and for one that never ran or was cut short.
void BeginRecord(const ServerEntry& entry, VisitResult result, VisitRecord* record);

#endif
