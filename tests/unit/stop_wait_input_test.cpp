// The wait for keys beside the stop, on POSIX: bytes on standard input wake
// it only when asked to read them, and an input whose writer went away says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/stop_wait.h"

namespace {

const uint64_t kFarMs = 600000;

TEST(StopWaitInput, BytesOnStandardInputWakeTheWaitThatReadsThem) {
    ASSERT_EQ(1, StopWaitOpen());
    int input[2];
    ASSERT_EQ(0, pipe(input));
    int savedStdin = dup(STDIN_FILENO);
    dup2(input[0], STDIN_FILENO);
    EXPECT_EQ(kWokeAtDeadline, WaitForStopOrInput(MonotonicMs() + 20, 1));
    ASSERT_EQ(1, write(input[1], "q", 1));
    EXPECT_EQ(kWokeByInput, WaitForStopOrInput(MonotonicMs() + kFarMs, 1));
    EXPECT_EQ(kWokeAtDeadline, WaitForStopOrInput(MonotonicMs() + 20, 0)) << "input not asked for";
    close(input[1]);
    char key;
    ASSERT_EQ(1, read(STDIN_FILENO, &key, 1));
    EXPECT_EQ(kWokeByInputEnd, WaitForStopOrInput(MonotonicMs() + kFarMs, 1)) << "the writer went away";
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(input[0]);
}

}  // namespace
