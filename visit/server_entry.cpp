#include "visit/server_entry.h"

#include <stdio.h>
#include <string.h>

#include "text/ascii.h"

namespace {

enum { kLabelMax = 63, kPortMax = 65535, kAddressPartMax = 255 };

// Says `reason` in `why`; 0, for a check to return.
int Refuse(char* why, size_t whySize, const char* reason) {
    snprintf(why, whySize, "%s", reason);
    return 0;
}

int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

int IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of one part of a numeric address as the C library reads it:
// 0x for hex, a leading 0 for octal, else decimal. Returns the bytes read,
// 0 when the part is no such number (or above 32 bits).
size_t ReadAddressPart(const char* text, size_t length, unsigned long long* value) {
    if (length == 0 || !IsAsciiDigit(text[0])) return 0;
    unsigned base = 10;
    size_t i = 0;
    if (text[0] == '0' && length > 1 && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    size_t first = i;
    unsigned long long number = 0;
    for (; i < length && IsHexDigit(text[i]); ++i) {
        unsigned digit = IsAsciiDigit(text[i]) ? static_cast<unsigned>(text[i] - '0')
                                               : static_cast<unsigned>((text[i] | 0x20) - 'a' + 10);
        if (digit >= base) break;
        number = number * base + digit;
        if (number > 0xFFFFFFFFull) return 0;
    }
    if (base == 16 && i == first) return 1;  // "0x" alone reads as 0 and stops at the x
    *value = number;
    return i;
}

// Nonzero when the address converter would take the text as an address:
// one to four numbers joined by dots, in decimal, octal or hex, the last
// filling the bytes the others leave ("0x7f.1", "2130706433").
int ReadsAsNumericAddress(const char* text, size_t length) {
    unsigned long long parts[4];
    int count = 0;
    size_t i = 0;
    for (;;) {
        if (count == 4) return 0;
        size_t used = ReadAddressPart(text + i, length - i, &parts[count]);
        if (used == 0) return 0;
        i += used;
        ++count;
        if (i == length) break;
        if (text[i] != '.') return 0;
        ++i;
    }
    for (int p = 0; p + 1 < count; ++p) {
        if (parts[p] > 0xFF) return 0;
    }
    return parts[count - 1] <= (0xFFFFFFFFull >> (8 * (count - 1)));
}

// An IPv6 address, bracketed or not: a bracket, a "::", or three or more colons among hex digits.
int LooksLikeIpv6(const char* text, size_t length) {
    if (length > 0 && text[0] == '[') return 1;
    int colons = 0;
    int doubled = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == ':') {
            ++colons;
            doubled |= i > 0 && text[i - 1] == ':';
        } else if (!IsHexDigit(text[i]) && text[i] != '.') {
            return 0;
        }
    }
    return doubled || colons >= 3;
}

// Four numbers 0 to 255 joined by dots. Leading zeros are refused: the
// address converter would read them as octal.
int IsDottedQuad(const char* text, size_t length) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= length || text[i] != '.') return 0;
            ++i;
        }
        size_t first = i;
        while (i < length && IsAsciiDigit(text[i])) ++i;
        unsigned long value = 0;
        if (!ReadPlainDecimal(text + first, i - first, kAddressPartMax, &value)) return 0;
    }
    return i == length;
}

// Letters, digits and hyphens in dot-separated labels of 1 to 63 bytes,
// no label beginning or ending with a hyphen; 1, or 0 and why not.
int CheckHostName(const char* text, size_t length, char* why, size_t whySize) {
    if (length > kHostNameMax) return Refuse(why, whySize, "a host name is at most 253 bytes");
    size_t labelStart = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '.') {
            if (!IsLetter(text[i]) && !IsAsciiDigit(text[i]) && text[i] != '-') {
                return Refuse(why, whySize, "a host name holds only letters, digits, hyphens and dots");
            }
            continue;
        }
        size_t labelLength = i - labelStart;
        if (labelLength == 0 || labelLength > kLabelMax)
            return Refuse(why, whySize, "each label of a host name is 1 to 63 bytes");
        if (text[labelStart] == '-' || text[i - 1] == '-')
            return Refuse(why, whySize, "a label of a host name cannot begin or end with '-'");
        labelStart = i + 1;
    }
    return 1;
}

// 1 to 65535 in decimal, without leading zeros.
int ReadPort(const char* text, size_t length, uint16_t* port) {
    unsigned long value = 0;
    if (!ReadPlainDecimal(text, length, kPortMax, &value) || value == 0) return 0;
    *port = static_cast<uint16_t>(value);
    return 1;
}

}  // namespace

int ReadServerEntry(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize) {
    if (LooksLikeIpv6(text, length)) {
        return Refuse(why, whySize, "IPv6 addresses are not supported");
    }
    const char* colon = static_cast<const char*>(memchr(text, ':', length));
    size_t hostLength = colon == nullptr ? length : static_cast<size_t>(colon - text);
    if (hostLength == 0) {
        return Refuse(why, whySize, "no host before the port");
    }
    uint16_t port = kDefaultPort;
    if (colon != nullptr && !ReadPort(colon + 1, length - hostLength - 1, &port)) {
        return Refuse(why, whySize, "the port must be 1 to 65535, in decimal without leading zeros");
    }
    if (IsDigitsAndDots(text, hostLength)) {
        if (!IsDottedQuad(text, hostLength)) {
            return Refuse(why, whySize, "not a dotted-decimal IPv4 address (four numbers 0 to 255, no leading zeros)");
        }
    } else if (!CheckHostName(text, hostLength, why, whySize)) {
        return 0;
    } else if (ReadsAsNumericAddress(text, hostLength)) {
        // The resolver would read it as a number; only dotted decimal is meant to be one.
        snprintf(why, whySize, "an address must be four decimal numbers, not a name the resolver reads as a number");
        return 0;
    }
    memcpy(entry->text, text, length);
    entry->text[length] = '\0';
    memcpy(entry->host, text, hostLength);
    entry->host[hostLength] = '\0';
    entry->port = port;
    return 1;
}

int SameServer(const ServerEntry& a, const ServerEntry& b) {
    if (a.port != b.port) return 0;
    const char* x = a.host;
    const char* y = b.host;
    for (; *x != '\0' && LowerAscii(*x) == LowerAscii(*y); ++x, ++y) {
    }
    return *x == *y;
}
