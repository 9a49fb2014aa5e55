// The kinds of result a visit can end with, one row each: the name every
// machine-read format writes, whether the server counts as reached, and
// whether the channel answered. The metrics, the watch's summary and the
// check plugin all read these rows.
#ifndef REPORT_RESULT_KINDS_H
#define REPORT_RESULT_KINDS_H

#include "visit/record.h"

// Whether a kind means the server was reached: it took the connection and
// the logon went out.
enum ReachedRule {
    kNotReached,          // unreachable, logon_failed, not_visited
    kReached,             // the server answered, or let the visit run
    kReachedIfConnected,  // a visit cut short (interrupted, or ended at a deadline) that had connected
};

struct ResultKind {
    VisitResult result;
    const char* name;  // "operator", "no_operator", "unreachable" ...
    ReachedRule reached;
    int channelAnswered;  // the server answered the join with what the channel holds or refuses
};

// Every kind but kResultNone, in enum order, which is the order the formats list them.
enum { kResultKindCount = kResultKindEnd - 1 };
extern const ResultKind kResultKinds[kResultKindCount];

const char* ResultName(VisitResult result);

// Nonzero when the visit reached its server: the one rule of opscan_up and
// the watch's "reached".
int Reached(const VisitRecord& record);

#endif
