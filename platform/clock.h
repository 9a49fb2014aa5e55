// A clock for time limits: milliseconds that only move forward.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <stdint.h>

uint64_t MonotonicMs();

#endif
