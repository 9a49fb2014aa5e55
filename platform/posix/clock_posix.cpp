/*
 * Reads the monotonic clock in two units and turns a microsecond deadline into a millisecond wait,
 * -1 meaning no limit.
 */
#include <limits.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/posix/wait_ms.h"

uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t MonotonicUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

int WaitMsUntil(uint64_t deadlineUs) {
    if (deadlineUs == 0) return -1;
    uint64_t now = MonotonicUs();
    if (now >= deadlineUs) return 0;
    // Rounded up: 1 us left gives 1 ms, since 0 means the deadline has come.
    uint64_t leftMs = (deadlineUs - now + 999) / 1000;
    return leftMs < static_cast<uint64_t>(INT_MAX) ? static_cast<int>(leftMs) : INT_MAX;
}
