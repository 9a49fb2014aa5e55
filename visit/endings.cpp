#include "visit/endings.h"

#include <stdio.h>

namespace {

const int32_t kAnyEvent = -1;

// What answer_ms runs to.
enum Decider {
    kNoLine,      // nothing the server said decided it
    kEndingLine,  // the line that ended the visit
    kTheList,     // with --all, once the list began: its last line, and the result is the list's
};

struct EndingRow {
    ChatEnd end;
    int32_t eventId;  // for kEndStopped: the line that stopped the loop
    VisitResult result;
    Decider decider;
};

// First match wins. The routing in chat/ decides whether reading goes on;
// this decides what the visit's end means.
const EndingRow kEndings[] = {
    {kEndStopped, kEventUser, kResultOperator, kEndingLine},  // the first operator listed
    {kEndStopped, kEventChannelFull, kResultChannelFull, kEndingLine},
    {kEndStopped, kEventNoSuchChannel, kResultChannelMissing, kEndingLine},
    {kEndStopped, kEventChannelRestricted, kResultChannelRestricted, kEndingLine},
    {kEndStopped, kEventError, kResultError, kEndingLine},
    {kEndStopped, kAnyEvent, kResultNoOperator, kTheList},  // --all: another line after the list
    {kEndQuiet, kAnyEvent, kResultNoOperator, kTheList},    // --all: the server went quiet after the list
    {kEndClosed, kAnyEvent, kResultNoOperator, kTheList},   // a clean close
    {kEndUnhandled, kAnyEvent, kResultUnhandledEvent, kEndingLine},
    {kEndLost, kAnyEvent, kResultConnectionLost, kNoLine},  // a reset or receive error: not "no operator"
    {kEndTimedOut, kAnyEvent, kResultTimeout, kNoLine},
    {kEndInterrupted, kAnyEvent, kResultInterrupted, kNoLine},  // a stop signal
    {kEndUnreachable, kAnyEvent, kResultUnreachable, kNoLine},
    {kEndLogonFailed, kAnyEvent, kResultLogonFailed, kNoLine},
};

const EndingRow kNoMatch = {kEndNone, kAnyEvent, kResultNoOperator, kNoLine};

const EndingRow& FindEnding(ChatEnd end, int32_t eventId) {
    for (const EndingRow& row : kEndings) {
        if (row.end == end && (row.eventId == kAnyEvent || row.eventId == eventId)) return row;
    }
    return kNoMatch;
}

// --all, once the list began: read to its end when the server went quiet
// or closed, or when an event line other than a member's came after a member.
int ListReadWhole(ChatEnd end, const VisitSeen& seen, const VisitRecord& record) {
    switch (end) {
        case kEndQuiet:
        case kEndClosed: return 1;
        case kEndStopped:
        case kEndUnhandled:
            return record.users > 0 && seen.lastEventId != kEventUser && seen.lastEventId != kEventChannelEntered;
        default: return 0;
    }
}

// An operator listed is the result however the visit ended after it, but for
// a stop from outside; a list without one decides only when it is whole.
void SettleList(ChatEnd end, const EndingRow& row, const VisitSeen& seen, VisitRecord* record, uint64_t* decidedUs) {
    record->wholeList = ListReadWhole(end, seen, *record);
    if (record->operatorCount > 0 && end != kEndInterrupted) {
        record->result = kResultOperator;
    } else if (row.decider == kTheList && record->wholeList) {
        record->result = kResultNoOperator;
    } else {
        return;
    }
    *decidedUs = seen.listEndUs;
}

}  // namespace

void SettleVisit(ChatEnd end, const VisitSeen& seen, const ChatTimes& times, VisitRecord* record) {
    const EndingRow& row = FindEnding(end, seen.lastEventId);
    record->result = row.result;
    uint64_t decidedUs = row.decider == kEndingLine ? seen.lastEventUs : 0;
    record->wholeList = 0;
    if (record->listAsked && seen.listEndUs != 0) SettleList(end, row, seen, record, &decidedUs);
    if (times.connectedUs != 0) record->connectUs = static_cast<int64_t>(times.connectedUs - times.connectStartUs);
    if (decidedUs != 0 && times.joinSentUs != 0 && decidedUs >= times.joinSentUs) {
        record->answerUs = static_cast<int64_t>(decidedUs - times.joinSentUs);
    }
}

void DescribeEnding(ChatEnd end, const VisitSeen& seen, const ChatTimes& times, const VisitRecord& record,
                    const Transcript& transcript, char* into, size_t size) {
    int lines = transcript.Lines();
    if (record.listAsked && seen.listEndUs != 0 &&
        (record.result == kResultOperator || record.result == kResultNoOperator)) {
        snprintf(into, size, "%d of %d users listed as operator; then %s", record.operatorCount, record.users,
                 end == kEndStopped ? transcript.LastLine() : transcript.LastStep());
    } else if (FindEnding(end, seen.lastEventId).decider == kEndingLine) {
        unsigned tenths = transcript.SinceBegin();
        snprintf(into, size, "%s after %u.%u ms", transcript.LastLine(), tenths / 10, tenths % 10);
    } else if (end == kEndLogonFailed) {
        snprintf(into, size, "the logon could not be sent in %d tries", kLogonAttempts);
    } else if (times.joinSentUs != 0) {
        snprintf(into, size, "%s; %d %s read", transcript.LastStep(), lines, lines == 1 ? "line" : "lines");
    } else {
        snprintf(into, size, "%s", transcript.LastStep());
    }
}
