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
// Written by visits' ends, a change of the window's size and a SIGCONT, read by the one waiter.
int nudgePipe[2] = {-1, -1};
int inputFd = STDIN_FILENO;
// Read by every thread, set in a handler: a lock-free atomic is safe in both.
std::atomic<int> asked(0);
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch a lock-free atomic");

// Waits for the pipe up to timeoutMs; 1 once it is readable.
int WaitForPipe(int timeoutMs) {
    pollfd entry = {stopPipe[0], POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

int OpenPipe(int ends[2]) {
    if (pipe(ends) != 0) return 0;
    for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    return 1;
}

// Empties the nudge pipe: every nudge so far is taken.
void TakeNudges() {
    char bytes[64];
    while (read(nudgePipe[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
    }
}

int PollTimeout(uint64_t deadlineMs) {
    const uint64_t kLongestWaitMs = 0x7FFFFFFF;
    if (deadlineMs == kNoDeadlineMs) return -1;
    uint64_t now = MonotonicMs();
    uint64_t left = deadlineMs > now ? deadlineMs - now : 0;
    return static_cast<int>(left < kLongestWaitMs ? left : kLongestWaitMs);
}

}  // namespace

int StopWaitOpen() { return OpenPipe(stopPipe); }

int StopWaitOpenNudges() {
    if (!OpenPipe(nudgePipe)) return 0;
    fcntl(nudgePipe[0], F_SETFL, O_NONBLOCK);
    return 1;
}

void StopWaitNudge() {
    if (nudgePipe[1] < 0) return;
    int saved = errno;
    char byte = 0;
    ssize_t ignored = write(nudgePipe[1], &byte, 1);  // a full pipe wakes the waiter as well
    (void)ignored;
    errno = saved;
}

int WaitForStopOrInput(uint64_t deadlineMs, int readInput) {
    for (;;) {
        if (asked) return kWokeByStop;
        if (deadlineMs != kNoDeadlineMs && MonotonicMs() >= deadlineMs) return kWokeAtDeadline;
        pollfd entries[3] = {
            {stopPipe[0], POLLIN, 0}, {readInput ? inputFd : -1, POLLIN, 0}, {nudgePipe[0], POLLIN, 0}};
        if (poll(entries, 3, PollTimeout(deadlineMs)) <= 0) continue;  // the deadline or a signal: look again
        if (entries[0].revents != 0 || asked) return kWokeByStop;
        if (entries[2].revents != 0) {
            TakeNudges();
            return kWokeByNudge;
        }
        if ((entries[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return kWokeByInputEnd;
        if (entries[1].revents != 0) return kWokeByInput;
    }
}

void StopWaitInputFrom(int descriptor) { inputFd = descriptor >= 0 ? descriptor : STDIN_FILENO; }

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
