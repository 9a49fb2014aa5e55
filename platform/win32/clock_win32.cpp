#include <windows.h>

#include "platform/clock.h"

namespace {

uint64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

}  // namespace

// 64 bits: the 32-bit tick count wraps after 49 days.
uint64_t MonotonicMs() { return GetTickCount64(); }

// The tick count moves in steps of 10 to 16 ms; the performance counter
// resolves microseconds. Its frequency is fixed at boot.
uint64_t MonotonicUs() {
    static const uint64_t perSecond = CounterFrequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}
