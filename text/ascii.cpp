/*
 * Scans exactly the given number of bytes, so the text needs no terminating NUL.
 */
#include "text/ascii.h"

int IsDigitsAndDots(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (!IsAsciiDigit(text[i]) && text[i] != '.') return 0;
    }
    return 1;
}

int ReadPlainDecimal(const char* text, size_t length, unsigned long max, unsigned long* value) {
    if (length == 0 || (text[0] == '0' && length > 1)) return 0;
    unsigned long number = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!IsAsciiDigit(text[i])) return 0;
        unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        // Checking digit > max first keeps max - digit from wrapping. With max 255, 25 followed by
        // 6 is refused because 25 > 24.
        if (digit > max || number > (max - digit) / 10) return 0;  // the next step would pass max
        number = number * 10 + digit;
    }
    *value = number;
    return 1;
}
