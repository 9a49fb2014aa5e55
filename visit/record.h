// What one visit found, as plain data: filled by the visit, read by the
// writers of every output format, which decide nothing about visits.
#ifndef VISIT_RECORD_H
#define VISIT_RECORD_H

#include <stdint.h>

#include "chat/chat_protocol.h"
#include "platform/net.h"

enum VisitResult {
    kResultNone,
    kResultOperator,
    kResultNoOperator,  // the server closed without listing one (with --all: the list held none)
    kResultUnreachable,
    kResultLogonFailed,
    kResultChannelFull,
    kResultChannelMissing,
    kResultChannelRestricted,
    kResultError,
    kResultUnhandledEvent,
    kResultTimeout,
    kResultConnectionLost,  // reset or receive error before a line decided the result
    kResultInterrupted,     // a signal ended the run while the visit ran
    kResultNotVisited,      // the run's time limit came before the visit could begin
    kResultKindEnd,         // after the last: a new kind goes before it, and into report/result_kinds.cpp
};

enum { kOperatorsMax = 32 };  // kept per visit, in list order; more are counted as cut

struct OperatorSeen {
    char user[kTextFieldSize];  // the name as the server sent it
    uint32_t flags;
};

const int64_t kNoDuration = -1;  // a duration that did not happen, kept apart from 0

struct VisitRecord {
    VisitResult result;
    OperatorSeen operators[kOperatorsMax];  // operators[0]: the first operator listed
    int operatorCount;                      // every operator listed, kept or not
    int operatorsCut;                       // the list held more than kOperatorsMax
    int users;                              // member lines read (with --all)
    int listAsked;                          // --all: the operators and the users are kept
    int wholeList;                          // --all: the member list was read to its end, so users counts it
    int32_t eventId;                        // for an unhandled event
    int addressKnown;
    NetAddress address;     // connected to, else the first one tried
    int64_t startedUnixMs;  // wall clock at the visit's start
    int64_t connectUs;      // start of the connect to the connection; kNoDuration without one
    int64_t answerUs;       // join sent to the deciding line; kNoDuration when none decided
    uint64_t elapsedMs;
};

#endif
