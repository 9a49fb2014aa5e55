// How one visit ended, as a script reads it.
#ifndef SCAN_VISIT_OUTCOME_H
#define SCAN_VISIT_OUTCOME_H

#include <stdint.h>

#include "chat/chat_protocol.h"

enum VisitResult {
    kResultNone,
    kResultOperator,
    kResultNoOperator,  // the server closed without listing one
    kResultUnreachable,
    kResultLogonFailed,
    kResultChannelFull,
    kResultChannelMissing,
    kResultChannelRestricted,
    kResultError,
    kResultUnhandledEvent,
    kResultTimeout,
};

struct VisitOutcome {
    VisitResult result;
    char user[kTextFieldSize];  // for an operator: the name as the server sent it
    uint32_t flags;
    int32_t eventId;  // for an unhandled event
    int addressKnown;
    uint32_t address;  // network byte order
    uint64_t elapsedMs;
};

#endif
