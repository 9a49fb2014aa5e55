#include <windows.h>

#include "platform/clock.h"

// 64 bits: the 32-bit tick count wraps after 49 days.
uint64_t MonotonicMs() { return GetTickCount64(); }
