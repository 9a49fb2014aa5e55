// The clocks of the platform layer: RFC 3339 text from the wall clock's
// milliseconds, and clocks that agree with the C library's.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "platform/clock.h"
#include "platform/wall_clock.h"

namespace {

TEST(WallClock, FormatsUtcWithMillisecondsAcrossCalendarEdges) {
    const struct {
        int64_t unixMs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-5, "1970-01-01T00:00:00.000Z"},  // a clock set before 1970
        {1797924600123, "2026-12-22T07:30:00.123Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},   // a leap day of a year divisible by 400
        {4107542399999, "2100-02-28T23:59:59.999Z"},  // 2100 has no 29 February
        {4107542400000, "2100-03-01T00:00:00.000Z"},
        {1735689599999, "2024-12-31T23:59:59.999Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[kRfc3339MsSize];
        FormatRfc3339Ms(c.unixMs, text, sizeof text);
        EXPECT_STREQ(c.text, text);
    }
}

// The epoch of each platform's wall clock, and the microsecond clock's
// scale, checked against the millisecond clocks already trusted.
TEST(WallClock, AgreesWithTheCLibraryAndTheMillisecondClock) {
    time_t before = time(nullptr);
    int64_t wallMs = WallClockUnixMs();
    time_t after = time(nullptr);
    EXPECT_GE(wallMs / 1000, static_cast<int64_t>(before) - 1);
    EXPECT_LE(wallMs / 1000, static_cast<int64_t>(after) + 1);

    // The two monotonic clocks need not share an origin; they must share a rate.
    uint64_t msStart = MonotonicMs();
    uint64_t usStart = MonotonicUs();
    uint64_t msNow = msStart;
    while (msNow < msStart + 50) msNow = MonotonicMs();
    double usElapsedAsMs = static_cast<double>(MonotonicUs() - usStart) / 1000.0;
    EXPECT_NEAR(static_cast<double>(msNow - msStart), usElapsedAsMs, 20.0);  // the tick count steps 16 ms on Win32
}

}  // namespace
