#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/stop_wait.h"

namespace {

// The pipe is written once and never read, so every wait after a stop
// returns at once.
int stopPipe[2] = {-1, -1};
// Read by every thread, set in a handler: a lock-free atomic is safe in both.
std::atomic<int> asked(0);
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch a lock-free atomic");

// Waits for the pipe up to timeoutMs; 1 once it is readable.
int WaitForPipe(int timeoutMs) {
    pollfd entry = {stopPipe[0], POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

int StopWaitOpen() {
    if (pipe(stopPipe) != 0) return 0;
    for (int fd : stopPipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    return 1;
}

void StopWaitAsk() {
    int saved = errno;  // a handler must leave errno as it found it
    if (asked.exchange(1) == 0) {
        char byte = 0;
        ssize_t ignored = write(stopPipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

int StopWaitAsked() { return asked.load() != 0; }

int SleepUntilMs(uint64_t deadlineMs) {
    const uint64_t kLongestWaitMs = 0x7FFFFFFF;
    for (;;) {
        if (asked) return 1;
        uint64_t now = MonotonicMs();
        if (now >= deadlineMs) return 0;
        uint64_t left = deadlineMs - now;
        if (WaitForPipe(static_cast<int>(left < kLongestWaitMs ? left : kLongestWaitMs))) return 1;
    }
}
