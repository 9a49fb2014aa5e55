// The one thing the exporter asks of the visit code: one visit of one
// server, by an absolute deadline, and its record. Nothing of HTTP passes
// this seam, and nothing of the visits' threads or clients comes back.
#ifndef SERVE_PROBE_VISITS_H
#define SERVE_PROBE_VISITS_H

#include <stdint.h>

#include "chat/chat_log_output.h"
#include "visit/pool.h"
#include "visit/record.h"
#include "visit/settings.h"

struct ProbeAsk {
    const ServerEntry* entry;
    const char* channel;
    int wholeList;         // read the whole member list, as with --all
    uint64_t deadlineUs;   // MonotonicUs() by which the record is there
    ChatLogOutput* debug;  // also gets the visit's log lines; nullptr: none
    uint64_t startByUs;    // MonotonicUs() by which the visit must begin, or it is no slot
    int guestLogon;        // log on as the built-in guest, not with the account
    VisitWanted* wanted;   // whether the client still waits; nullptr: always
};

enum ProbeOutcome {
    kProbeVisited,   // the record is filled
    kProbeNoSlot,    // every visit slot stayed busy until it was too late to begin
    kProbeUnwanted,  // the client left: the visit was not begun, or was cut short
};

class ProbeVisits {
public:
    // Once, before the first visit, with the stop signals blocked: threads
    // started now take none of them.
    virtual void Start() = 0;
    // Safe to call from many threads at once; waits for the record.
    virtual ProbeOutcome Visit(const ProbeAsk& ask, VisitRecord* record) = 0;

protected:
    ~ProbeVisits() {}
};

#endif
