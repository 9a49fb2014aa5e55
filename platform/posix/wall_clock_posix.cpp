/*
 * Truncates realtime to milliseconds: 2 s plus 7999999 ns gives 2007.
 */
#include <time.h>

#include "platform/wall_clock.h"

int64_t WallClockUnixMs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
