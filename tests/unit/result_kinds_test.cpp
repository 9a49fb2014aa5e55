// The one rule of "reached", which opscan_up and the watch's summary share.
#include <gtest/gtest.h>

#include "report/result_kinds.h"

namespace {

TEST(ResultKinds, ReachedMeansConnectedWithTheLogonSent) {
    const struct {
        VisitResult result;
        int64_t connectUs;
        int reached;
    } cases[] = {
        {kResultOperator, 120, 1},
        {kResultChannelFull, 120, 1},
        {kResultConnectionLost, 120, 1},  // the server took the logon, then went
        {kResultUnreachable, kNoDuration, 0},
        {kResultLogonFailed, 120, 0},      // connected, but no logon went out
        {kResultTimeout, 120, 1},          // silent after the join
        {kResultTimeout, kNoDuration, 0},  // a deadline that came before the connection
        {kResultInterrupted, 120, 1},
        {kResultInterrupted, kNoDuration, 0},
        {kResultNotVisited, kNoDuration, 0},  // the run's limit came before it began
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ResultName(c.result)) + " " + std::to_string(c.connectUs));
        VisitRecord record = {};
        record.result = c.result;
        record.connectUs = c.connectUs;
        EXPECT_EQ(c.reached, Reached(record));
    }
}

TEST(ResultKinds, EveryKindHasItsOwnName) {
    for (int a = 0; a < kResultKindCount; ++a) {
        for (int b = a + 1; b < kResultKindCount; ++b) EXPECT_STRNE(kResultKinds[a].name, kResultKinds[b].name);
    }
    EXPECT_STREQ("interrupted", ResultName(kResultInterrupted));
}

}  // namespace
