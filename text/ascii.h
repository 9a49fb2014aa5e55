// The kinds of byte that the readers of what users and servers write tell
// apart, and the plain numbers they read: one rule for each, kept here.
#ifndef TEXT_ASCII_H
#define TEXT_ASCII_H

#include <stddef.h>

// Nonzero for an ASCII decimal digit.
constexpr int IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Nonzero for a blank: a space, or a tab, line feed, vertical tab, form
// feed or carriage return. Takes getc's int as well as a char.
constexpr int IsBlankByte(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Nonzero for a C0 control byte or DEL: a byte that can end a line on the
// wire or drive a terminal.
constexpr int IsControlByte(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Nonzero when the `length` bytes at text hold only digits and dots (or
// nothing): the shape of a numeric address.
int IsDigitsAndDots(const char* text, size_t length);

// Reads the `length` bytes at text as a plain decimal: digits only, no
// sign, no leading zero (a lone "0" is zero), at most `max`. Returns 1
// with the number in *value, else 0 and leaves *value alone.
int ReadPlainDecimal(const char* text, size_t length, unsigned long max, unsigned long* value);

#endif
