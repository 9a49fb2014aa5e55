// Which end of a visit gives which result: the one table of it.
#ifndef VISIT_ENDINGS_H
#define VISIT_ENDINGS_H

#include <stdint.h>

#include "chat/chat_client.h"
#include "visit/record.h"
#include "visit/transcript.h"

// What the visit's client saw, beside what ChatClient tells.
struct VisitSeen {
    int32_t lastEventId;   // the last event line read; 0: none
    uint64_t lastEventUs;  // when its bytes came (MonotonicUs)
    uint64_t listEndUs;    // --all: when the answer to the join last went on (1007 or 1001); 0: it never began
};

// Sets record->result and record->answerUs from how the client's last
// receive loop (or connect) ended. The operators and users are in the record already.
void SettleVisit(ChatEnd end, const VisitSeen& seen, const ChatTimes& times, VisitRecord* record);

// Why the visit ended as SettleVisit said, in words, from its transcript:
// the line that decided it, or else the last step and, once joined, the lines read.
void DescribeEnding(ChatEnd end, const VisitSeen& seen, const ChatTimes& times, const VisitRecord& record,
                    const Transcript& transcript, char* into, size_t size);

#endif
