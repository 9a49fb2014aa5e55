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

// An IPv6 address's text, without brackets, into entry->address.
int ReadIpv6Host(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize) {
    if (memchr(text, '%', length) != nullptr) {
        return Refuse(why, whySize, "a zone index (%...) is not taken: a chat server's address is global");
    }
    if (length > kHostNameMax) return Refuse(why, whySize, "not an IPv6 address");
    char host[kHostNameMax + 1];
    memcpy(host, text, length);
    host[length] = '\0';
    if (!NetReadIpv6(host, &entry->address)) return Refuse(why, whySize, "not an IPv6 address");
    return 1;
}

// [ADDR], [ADDR]:PORT or a bare ADDR; the host's bounds into *hostAt and *hostLength.
int ReadIpv6Entry(const char* text, size_t length, ServerEntry* entry, size_t* hostAt, size_t* hostLength, char* why,
                  size_t whySize) {
    if (!NetHasIpv6()) return Refuse(why, whySize, "this build supports IPv4 only");
    *hostAt = 0;
    *hostLength = length;
    if (text[0] == '[') {
        const char* close = static_cast<const char*>(memchr(text, ']', length));
        if (close == nullptr) return Refuse(why, whySize, "an IPv6 address in brackets needs its ']'");
        *hostAt = 1;
        *hostLength = static_cast<size_t>(close - text) - 1;
        size_t rest = length - *hostLength - 2;
        if (rest > 0 && (close[1] != ':' || !ReadPort(close + 2, rest - 1, &entry->port))) {
            return Refuse(why, whySize, "after ']' comes nothing or ':' and a port of 1 to 65535, in decimal");
        }
        if (*hostLength == 0) return Refuse(why, whySize, "no address between the brackets");
    }
    return ReadIpv6Host(text + *hostAt, *hostLength, entry, why, whySize);
}

// HOST or HOST:PORT, HOST a dotted address or a name.
int ReadIpv4Entry(const char* text, size_t length, ServerEntry* entry, size_t* hostLength, char* why, size_t whySize) {
    const char* colon = static_cast<const char*>(memchr(text, ':', length));
    *hostLength = colon == nullptr ? length : static_cast<size_t>(colon - text);
    if (*hostLength == 0) return Refuse(why, whySize, "no host before the port");
    if (colon != nullptr && !ReadPort(colon + 1, length - *hostLength - 1, &entry->port)) {
        return Refuse(why, whySize, "the port must be 1 to 65535, in decimal without leading zeros");
    }
    if (IsDigitsAndDots(text, *hostLength)) {
        if (!IsDottedQuad(text, *hostLength)) {
            return Refuse(why, whySize, "not a dotted-decimal IPv4 address (four numbers 0 to 255, no leading zeros)");
        }
        entry->address.family = 4;
        uint32_t address = 0;
        for (size_t i = 0, part = 0; i <= *hostLength; ++i) {
            if (i == *hostLength || text[i] == '.') {
                entry->address.bytes[part++] = static_cast<uint8_t>(address);
                address = 0;
            } else {
                address = address * 10 + static_cast<uint32_t>(text[i] - '0');
            }
        }
        return 1;
    }
    if (!CheckHostName(text, *hostLength, why, whySize)) return 0;
    if (ReadsAsNumericAddress(text, *hostLength)) {
        // The resolver would read it as a number; only dotted decimal is meant to be one.
        return Refuse(why, whySize,
                      "an address must be four decimal numbers, not a name the resolver reads as a number");
    }
    return 1;
}

int CountColons(const char* text, size_t length) {
    int colons = 0;
    for (size_t i = 0; i < length; ++i) colons += text[i] == ':';
    return colons;
}

const char* FamilyName(int family) { return family == 6 ? "IPv6" : "IPv4"; }

}  // namespace

int ReadServerEntry(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize) {
    ServerEntry read;
    memset(&read, 0, sizeof read);
    read.port = kDefaultPort;
    size_t hostAt = 0;
    size_t hostLength = 0;
    // Two colons or more can only be an IPv6 address: HOST:PORT has one.
    int ipv6 = length > 0 && (text[0] == '[' || CountColons(text, length) >= 2);
    int fine = ipv6 ? ReadIpv6Entry(text, length, &read, &hostAt, &hostLength, why, whySize)
                    : ReadIpv4Entry(text, length, &read, &hostLength, why, whySize);
    if (!fine) return 0;
    if (length >= sizeof read.text) return Refuse(why, whySize, "an entry is at most 259 bytes");
    memcpy(read.text, text, length);
    read.text[length] = '\0';
    memcpy(read.host, text + hostAt, hostLength);
    read.host[hostLength] = '\0';
    *entry = read;
    return 1;
}

int EntryFitsFamily(const ServerEntry& entry, int family, char* why, size_t whySize) {
    if (family == 0 || entry.address.family == 0 || entry.address.family == family) return 1;
    snprintf(why, whySize, "an %s address, and the run keeps to %s (%s)", FamilyName(entry.address.family),
             FamilyName(family), family == 6 ? "-6" : "-4");
    return 0;
}

namespace {

// The IPv4 address an address stands for, mapped or not; 0 when it stands for none.
int AsIpv4(const NetAddress& address, const uint8_t** bytes) {
    static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (address.family == 4) {
        *bytes = address.bytes;
        return 1;
    }
    if (address.family == 6 && memcmp(address.bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        *bytes = address.bytes + sizeof kMappedPrefix;
        return 1;
    }
    return 0;
}

}  // namespace

int SameAddress(const NetAddress& a, const NetAddress& b) {
    const uint8_t* four = nullptr;
    const uint8_t* other = nullptr;
    if (AsIpv4(a, &four) && AsIpv4(b, &other)) return memcmp(four, other, 4) == 0;
    return a.family == 6 && b.family == 6 && memcmp(a.bytes, b.bytes, kNetAddressBytes) == 0;
}

int SameServer(const ServerEntry& a, const ServerEntry& b) {
    if (a.port != b.port) return 0;
    if (a.address.family != 0 || b.address.family != 0) return SameAddress(a.address, b.address);
    const char* x = a.host;
    const char* y = b.host;
    for (; *x != '\0' && LowerAscii(*x) == LowerAscii(*y); ++x, ++y) {
    }
    return *x == *y;
}
