/*
 * Reads the system's UTC time and rebases it to Unix milliseconds.
 */
#include <windows.h>

#include "platform/wall_clock.h"

namespace {
const int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;  // 100 ns steps from 1601 to 1970
}

int64_t WallClockUnixMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    int64_t steps = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // 10000 steps of 100 ns make one millisecond.
    return (steps - kFileTimeAtUnixEpoch) / 10000;
}
