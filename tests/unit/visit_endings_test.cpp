// The table of visit endings: each end of a visit gives one result, and
// answer_ms runs to the line that decided it, or is none.
#include <gtest/gtest.h>

#include "visit/endings.h"

namespace {

const uint64_t kJoinUs = 5000000;

struct EndingCase {
    const char* what;
    ChatEnd end;
    int32_t lastEvent;
    int listAsked;  // --all
    int operators;
    int users;
    uint64_t listEndUs;  // 0: no list began
    VisitResult result;
    int64_t answerUs;
    int wholeList;  // the list was read to its end: users counts it
};

const EndingCase kCases[] = {
    {"the first operator", kEndStopped, kEventUser, 0, 1, 1, 0, kResultOperator, 700, 0},
    {"full", kEndStopped, kEventChannelFull, 0, 0, 0, 0, kResultChannelFull, 700, 0},
    {"missing", kEndStopped, kEventNoSuchChannel, 0, 0, 0, 0, kResultChannelMissing, 700, 0},
    {"restricted", kEndStopped, kEventChannelRestricted, 0, 0, 0, 0, kResultChannelRestricted, 700, 0},
    {"error", kEndStopped, kEventError, 0, 0, 0, 0, kResultError, 700, 0},
    {"unhandled", kEndUnhandled, 1020, 0, 0, 0, 0, kResultUnhandledEvent, 700, 0},
    {"a close is no operator, decided by nothing", kEndClosed, kEvent1002, 0, 0, 0, 0, kResultNoOperator, kNoDuration,
     0},
    {"a reset is not a close", kEndLost, kEventUser, 0, 0, 0, 0, kResultConnectionLost, kNoDuration, 0},
    {"time limit", kEndTimedOut, kEventUser, 0, 0, 0, 0, kResultTimeout, kNoDuration, 0},
    {"unreachable", kEndUnreachable, 0, 0, 0, 0, 0, kResultUnreachable, kNoDuration, 0},
    {"logon failed", kEndLogonFailed, 0, 0, 0, 0, 0, kResultLogonFailed, kNoDuration, 0},
    // --all: the list decides, and answer_ms stops at its last line, not at the end's.
    {"all: quiet after operators", kEndQuiet, kEventUser, 1, 3, 5, 5000400, kResultOperator, 400, 1},
    {"all: quiet after none", kEndQuiet, kEventUser, 1, 0, 5, 5000400, kResultNoOperator, 400, 1},
    {"all: quiet after an empty channel", kEndQuiet, kEventChannelEntered, 1, 0, 0, 5000100, kResultNoOperator, 100, 1},
    {"all: another line ends the list", kEndStopped, kEvent1002, 1, 2, 4, 5000400, kResultOperator, 400, 1},
    {"all: a close ends the list", kEndClosed, kEventUser, 1, 1, 2, 5000400, kResultOperator, 400, 1},
    {"all: a close before any answer", kEndClosed, 0, 1, 0, 0, 0, kResultNoOperator, kNoDuration, 0},
    // --all: an operator listed stays the result however the visit ends after it; only a stop from outside
    // keeps its own kind. The list is whole only when a line after it, a close or the quiet time ended it.
    {"all: a reset in the list", kEndLost, kEventUser, 1, 2, 3, 5000400, kResultOperator, 400, 0},
    {"all: the time limit in the list", kEndTimedOut, kEventUser, 1, 2, 3, 5000400, kResultOperator, 400, 0},
    {"all: full after the list", kEndStopped, kEventChannelFull, 1, 1, 1, 5000400, kResultOperator, 400, 1},
    {"all: an error after the list", kEndStopped, kEventError, 1, 2, 2, 5000400, kResultOperator, 400, 1},
    {"all: an unhandled line after the list", kEndUnhandled, 1020, 1, 1, 3, 5000400, kResultOperator, 400, 1},
    {"all: a stop from outside in the list", kEndInterrupted, kEventUser, 1, 2, 3, 5000400, kResultInterrupted,
     kNoDuration, 0},
    {"all: the time limit, no operator yet", kEndTimedOut, kEventUser, 1, 0, 3, 5000400, kResultTimeout, kNoDuration,
     0},
    {"all: a reset, no operator yet", kEndLost, kEventUser, 1, 0, 3, 5000400, kResultConnectionLost, kNoDuration, 0},
    {"all: full after no operator keeps its kind", kEndStopped, kEventChannelFull, 1, 0, 2, 5000400, kResultChannelFull,
     700, 1},
    {"all: full before any member", kEndStopped, kEventChannelFull, 1, 0, 0, 5000100, kResultChannelFull, 700, 0},
};

TEST(VisitEndings, EachEndGivesOneResultAndItsDecidingLine) {
    for (const EndingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        VisitRecord record = {};
        record.connectUs = kNoDuration;
        record.answerUs = kNoDuration;
        record.listAsked = c.listAsked;
        record.operatorCount = c.operators;
        record.users = c.users;
        VisitSeen seen = {c.lastEvent, kJoinUs + 700, c.listEndUs};
        ChatTimes times = {1000, 1250, kJoinUs, kJoinUs + 700};
        if (c.end == kEndUnreachable) times = ChatTimes();
        SettleVisit(c.end, seen, times, &record);
        EXPECT_EQ(c.result, record.result);
        EXPECT_EQ(c.answerUs, record.answerUs);
        EXPECT_EQ(c.wholeList, record.wholeList);
        EXPECT_EQ(c.end == kEndUnreachable ? kNoDuration : 250, record.connectUs);
    }
}

}  // namespace
