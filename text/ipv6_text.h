// An IPv6 address written as RFC 5952 recommends: lower-case hex without
// leading zeros, "::" for the longest run of two or more zero groups (the
// first of equal runs), and an IPv4-mapped address's last 32 bits dotted.
#ifndef TEXT_IPV6_TEXT_H
#define TEXT_IPV6_TEXT_H

#include <stddef.h>
#include <stdint.h>

enum {
    kIpv6TextSize = 46,                // the longest form, ffff:...:255.255.255.255, and its NUL
    kAddressTextSize = kIpv6TextSize,  // either family's
};

// Writes the 16 bytes' text into `text` (cut to `size`); returns its length.
size_t FormatIpv6(const uint8_t* bytes, char* text, size_t size);
// An address of `family` 6 as above, of 4 (its four bytes first) dotted; returns the length.
size_t FormatAddress(int family, const uint8_t* bytes, char* text, size_t size);

#endif
