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
    int wholeList;
    int operators;
    uint64_t listEndUs;  // 0: no list began
    VisitResult result;
    int64_t answerUs;
};

const EndingCase kCases[] = {
    {"the first operator", kEndStopped, kEventUser, 0, 1, 0, kResultOperator, 700},
    {"full", kEndStopped, kEventChannelFull, 0, 0, 0, kResultChannelFull, 700},
    {"missing", kEndStopped, kEventNoSuchChannel, 0, 0, 0, kResultChannelMissing, 700},
    {"restricted", kEndStopped, kEventChannelRestricted, 0, 0, 0, kResultChannelRestricted, 700},
    {"error", kEndStopped, kEventError, 0, 0, 0, kResultError, 700},
    {"unhandled", kEndUnhandled, 1020, 0, 0, 0, kResultUnhandledEvent, 700},
    {"a close is no operator, decided by nothing", kEndClosed, kEvent1002, 0, 0, 0, kResultNoOperator, kNoDuration},
    {"a reset is not a close", kEndLost, kEventUser, 0, 0, 0, kResultConnectionLost, kNoDuration},
    {"time limit", kEndTimedOut, kEventUser, 0, 0, 0, kResultTimeout, kNoDuration},
    {"unreachable", kEndUnreachable, 0, 0, 0, 0, kResultUnreachable, kNoDuration},
    {"logon failed", kEndLogonFailed, 0, 0, 0, 0, kResultLogonFailed, kNoDuration},
    // --all: the list decides, and answer_ms stops at its last line, not at the end's.
    {"all: quiet after operators", kEndQuiet, kEventUser, 1, 3, 5000400, kResultOperator, 400},
    {"all: quiet after none", kEndQuiet, kEventUser, 1, 0, 5000400, kResultNoOperator, 400},
    {"all: quiet after an empty channel", kEndQuiet, kEventChannelEntered, 1, 0, 5000100, kResultNoOperator, 100},
    {"all: another line ends the list", kEndStopped, kEvent1002, 1, 2, 5000400, kResultOperator, 400},
    {"all: a close ends the list", kEndClosed, kEventUser, 1, 1, 5000400, kResultOperator, 400},
    {"all: a close before any answer", kEndClosed, 0, 1, 0, 0, kResultNoOperator, kNoDuration},
    {"all: a reset in the list keeps its kind", kEndLost, kEventUser, 1, 2, 5000400, kResultConnectionLost,
     kNoDuration},
    {"all: the time limit in the list", kEndTimedOut, kEventUser, 1, 2, 5000400, kResultTimeout, kNoDuration},
    {"all: full after the list is full", kEndStopped, kEventChannelFull, 1, 1, 5000400, kResultChannelFull, 700},
};

TEST(VisitEndings, EachEndGivesOneResultAndItsDecidingLine) {
    for (const EndingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        VisitRecord record = {};
        record.connectUs = kNoDuration;
        record.answerUs = kNoDuration;
        record.wholeList = c.wholeList;
        record.operatorCount = c.operators;
        VisitSeen seen = {c.lastEvent, kJoinUs + 700, c.listEndUs};
        ChatTimes times = {1000, 1250, kJoinUs, kJoinUs + 700};
        if (c.end == kEndUnreachable) times = ChatTimes();
        SettleVisit(c.end, seen, times, &record);
        EXPECT_EQ(c.result, record.result);
        EXPECT_EQ(c.answerUs, record.answerUs);
        EXPECT_EQ(c.end == kEndUnreachable ? kNoDuration : 250, record.connectUs);
    }
}

}  // namespace
