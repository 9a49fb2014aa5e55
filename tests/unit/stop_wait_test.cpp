// The stop-aware sleep: it ends at its due time, or at once when a stop is
// asked from another thread, and the stop stays asked.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/stop_wait.h"

namespace {

const uint64_t kFarMs = 600000;  // a due time no test waits for: only a stop ends the sleep

TEST(StopWait, ANudgeWakesTheWaitForKeysOnceFromAnyThread) {
    ASSERT_EQ(1, StopWaitOpen());
    ASSERT_EQ(1, StopWaitOpenNudges());
    EXPECT_EQ(kWokeAtDeadline, WaitForStopOrInput(MonotonicMs() + 20, 0));
    StopWaitNudge();  // before the wait: kept for it
    EXPECT_EQ(kWokeByNudge, WaitForStopOrInput(MonotonicMs() + kFarMs, 0));
    EXPECT_EQ(kWokeAtDeadline, WaitForStopOrInput(MonotonicMs() + 20, 0)) << "the nudge was taken";

    std::thread nudger([] { StopWaitNudge(); });
    EXPECT_EQ(kWokeByNudge, WaitForStopOrInput(MonotonicMs() + kFarMs, 0));
    nudger.join();
}

TEST(StopWait, SleepsToTheDueTimeThenWakesOnAStopForGood) {
    ASSERT_EQ(1, StopWaitOpen());
    uint64_t due = MonotonicMs() + 30;
    EXPECT_EQ(0, SleepUntilMs(due));
    EXPECT_GE(MonotonicMs(), due);
    EXPECT_EQ(0, StopWaitAsked());

    std::thread asker([] { StopWaitAsk(); });
    EXPECT_EQ(1, SleepUntilMs(MonotonicMs() + kFarMs));
    asker.join();
    EXPECT_EQ(1, StopWaitAsked());
    EXPECT_EQ(1, SleepUntilMs(MonotonicMs() + kFarMs));  // asked once, asked for good
}

}  // namespace
