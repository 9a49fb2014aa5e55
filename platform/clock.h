// Clocks that only move forward: milliseconds for time limits, microseconds
// for the durations a visit reports.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <stdint.h>

uint64_t MonotonicMs();
uint64_t MonotonicUs();

#endif
