// Clocks that only move forward: milliseconds for whole visits and scans,
// microseconds for the times a visit reports and the deadlines waits end at.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <stdint.h>

uint64_t MonotonicMs();
uint64_t MonotonicUs();

#endif
