/*
 * Parses a threshold text into bounds and flags, and tests a value against them. ReadNagiosRange
 * leaves the grammar to ReadRangeText, which splits the text at its colon and has ReadNumber take
 * each numeric side whole. The flags set there tell RangeAlerts which bounds to compare and which
 * side of them alerts.
 */
#include "report/nagios_range.h"

#include <stdio.h>
#include <string.h>

#include "text/ascii.h"
#include "text/bounded_text.h"

namespace {

// A plain decimal: an optional sign, digits, an optional fraction. No
// exponent, no "inf" or "nan", so no surprise from strtod's wider grammar.
int ReadNumber(const char* text, size_t length, double* value) {
    size_t at = 0;
    double sign = 1;
    if (at < length && (text[at] == '-' || text[at] == '+')) sign = text[at++] == '-' ? -1 : 1;
    double number = 0;
    size_t digits = 0;
    for (; at < length && IsAsciiDigit(text[at]); ++at, ++digits) number = number * 10 + (text[at] - '0');
    // ".5" and "-" stop here: at least one digit must come before the point.
    if (digits == 0) return 0;
    if (at < length && text[at] == '.') {
        ++at;
        double scale = 0.1;
        size_t fraction = 0;
        for (; at < length && IsAsciiDigit(text[at]); ++at, ++fraction) {
            number += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (fraction == 0) return 0;
    }
    if (at != length) return 0;
    *value = sign * number;
    return 1;
}

// The range's grammar; 1 and the range in *range, else 0.
int ReadRangeText(const char* text, NagiosRange* range) {
    size_t length = strlen(text);
    if (length == 0 || length >= kRangeTextSize) return 0;
    // Filled apart from *range, so a refusal midway changes nothing for the caller. The zeros
    // matter too: "10" and ":10" give no start, and low stays 0.
    NagiosRange read = {0, 0, 0, 0, 0, {}};
    CopyText(read.text, sizeof read.text, text);
    const char* at = text;
    if (*at == '@') {
        read.alertInside = 1;
        ++at;
    }
    const char* colon = strchr(at, ':');
    const char* end = text + length;
    if (colon == nullptr) {
        if (!ReadNumber(at, static_cast<size_t>(end - at), &read.high)) return 0;
    } else {
        size_t startLength = static_cast<size_t>(colon - at);
        if (startLength == 0 && colon + 1 == end) return 0;  // ":" alone says nothing
        if (startLength == 1 && at[0] == '~') {
            read.lowUnbounded = 1;
        } else if (startLength > 0 && !ReadNumber(at, startLength, &read.low)) {
            return 0;
        }
        const char* high = colon + 1;
        if (high == end) {
            read.highUnbounded = 1;
        } else if (!ReadNumber(high, static_cast<size_t>(end - high), &read.high)) {
            return 0;
        }
    }
    // "20:10" is refused here, and so is "-5", which reads as 0..-5. An unbounded end is left out
    // because its field is still 0: "10:" would otherwise compare 10 with 0.
    if (!read.lowUnbounded && !read.highUnbounded && read.low > read.high) return 0;
    *range = read;
    return 1;
}

}  // namespace

int ReadNagiosRange(const char* text, NagiosRange* range, char* why, size_t whySize) {
    if (ReadRangeText(text, range)) return 1;
    snprintf(why, whySize, "not a range (N, N:, ~:N, N:M or @N:M)");
    return 0;
}

int RangeAlerts(const NagiosRange& range, double value) {
    // For "10:20" the value 20 is within and does not alert; for "@10:20" it does.
    int within = (range.lowUnbounded || value >= range.low) && (range.highUnbounded || value <= range.high);
    return range.alertInside ? within : !within;
}
