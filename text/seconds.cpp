#include "text/seconds.h"

#include "text/ascii.h"

int ReadSeconds(const char* text, unsigned maxMs, unsigned* ms, long* decimals) {
    const char* p = text;
    unsigned long long whole = 0;
    // Digits past the limit are left unread, so that a number of any length is refused, never wrapped.
    while (IsAsciiDigit(*p) && whole <= maxMs / 1000) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    int wellFormed = p > text;
    unsigned long long fractionMs = 0;
    long written = 0;
    if (wellFormed && *p == '.') {
        const char* fraction = ++p;
        for (unsigned scale = 100; IsAsciiDigit(*p); ++p, scale /= 10)
            fractionMs += static_cast<unsigned long long>(*p - '0') * scale;
        written = p - fraction;
        wellFormed = written > 0;
    }
    unsigned long long total = whole * 1000 + fractionMs;
    if (!wellFormed || *p != '\0' || total > maxMs) return 0;
    *ms = static_cast<unsigned>(total);
    *decimals = written;
    return 1;
}
