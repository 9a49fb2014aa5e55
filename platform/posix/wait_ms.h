// What a wait that counts in milliseconds (poll, epoll_wait) is given for a
// deadline on the monotonic clock (platform/clock.h).
#ifndef PLATFORM_POSIX_WAIT_MS_H
#define PLATFORM_POSIX_WAIT_MS_H

#include <stdint.h>

// What is left before deadlineUs in milliseconds, rounded up so that a wait
// never ends before it; -1 (no limit) for 0.
int WaitMsUntil(uint64_t deadlineUs);

#endif
