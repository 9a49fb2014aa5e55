// What one visit is given: the server, the channel, the logon, its time
// limits, whether to read the whole member list, where its log lines and
// its console text go. Whatever runs the visit (a thread, or a loop of many)
// reads only this; what it points to outlives the visit.
#ifndef VISIT_VISIT_PLAN_H
#define VISIT_VISIT_PLAN_H

#include <stdint.h>

#include "chat/chat_log_output.h"
#include "chat/chat_protocol.h"
#include "visit/log_sink.h"
#include "visit/progress.h"
#include "visit/record.h"
#include "visit/server_entry.h"
#include "visit/transcript.h"

enum {
    kPasswordSize = kTextFieldSize,  // the client's field: a password that passes is never cut
    kAccountSize = kTextFieldSize,
};

const unsigned kTimeoutMinMs = 100;
const unsigned kTimeoutMaxMs = 86400u * 1000u;

struct Logon {
    char account[kAccountSize];
    char password[kPasswordSize];
};

// Where a visit's log lines go.
struct VisitLog {
    LogSink* sink;    // the run's log, open or not; nullptr: none
    int namesServer;  // each line begins "[ENTRY] ", so that visits at once tell theirs apart
};

struct VisitPlan {
    const ServerEntry* entry;
    const char* channel;
    const Logon* logon;
    unsigned timeoutMs;  // each connect, and the receive loop from the join on; 0: none
    int wholeList;       // read the member list to its end, not to its first operator
    VisitLog log;
    uint64_t deadlineUs;       // MonotonicUs by which the visit ends, as a timeout; 0: none
    uint64_t startByUs;        // MonotonicUs by which it begins, or it is not begun; 0: the deadline
    ProgressSource* progress;  // where its console text goes; nullptr: nowhere
    Transcript* transcript;    // where its steps are written; nullptr: none, and none are formatted
    // Where the visit fills its record in place, read once its slot says it
    // ended; nullptr: the slots' own, copied out when the ticket is given back.
    VisitRecord* record;
    int family;  // a name's lookup kept to 4 or 6; 0: both
};

#endif
