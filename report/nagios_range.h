// Thresholds as check plugins write them: "10" alerts outside 0..10, "10:"
// below 10, "~:10" above 10, "10:20" outside 10..20, "@10:20" inside it
// (the ends belong to the range).
#ifndef REPORT_NAGIOS_RANGE_H
#define REPORT_NAGIOS_RANGE_H

#include <stddef.h>

enum { kRangeTextSize = 48 };  // the longest range taken, with its NUL

struct NagiosRange {
    double low, high;
    int lowUnbounded;           // "~:"
    int highUnbounded;          // "N:"
    int alertInside;            // "@"
    char text[kRangeTextSize];  // as given, for the perfdata
};

// Returns 1 and fills range, or 0 and says in `why` that text is not a
// range (empty, too long, a number that is not plain decimal, or a start
// above the end); a refused range leaves range as it was.
int ReadNagiosRange(const char* text, NagiosRange* range, char* why, size_t whySize);

// Nonzero when value is outside the range, or inside it for "@".
int RangeAlerts(const NagiosRange& range, double value);

#endif
