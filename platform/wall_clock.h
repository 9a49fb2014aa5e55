// The wall clock, for time stamps a reader compares with other records;
// never for durations (it may step).
#ifndef PLATFORM_WALL_CLOCK_H
#define PLATFORM_WALL_CLOCK_H

#include <stddef.h>
#include <stdint.h>

// Milliseconds since 1970-01-01T00:00:00Z.
int64_t WallClockUnixMs();

enum { kRfc3339MsSize = 25 };  // "2026-12-22T07:30:00.123Z" and its NUL

// Writes unixMs as RFC 3339 UTC with milliseconds; the same on every platform.
void FormatRfc3339Ms(int64_t unixMs, char* text, size_t size);

#endif
