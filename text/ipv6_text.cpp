#include "text/ipv6_text.h"

#include <stdio.h>

namespace {

enum { kGroups = 8, kMappedPrefixGroups = 6 };

// The first longest run of two or more zero groups: its start, and its length in *length (0: none).
int LongestZeroRun(const unsigned* groups, int* length) {
    int best = -1;
    *length = 0;
    for (int i = 0; i < kGroups;) {
        int end = i;
        while (end < kGroups && groups[end] == 0) ++end;
        if (end - i > *length && end - i >= 2) {
            best = i;
            *length = end - i;
        }
        i = end > i ? end : i + 1;
    }
    return best;
}

int IsIpv4Mapped(const unsigned* groups) {
    for (int i = 0; i < kMappedPrefixGroups - 1; ++i) {
        if (groups[i] != 0) return 0;
    }
    return groups[kMappedPrefixGroups - 1] == 0xffff;
}

}  // namespace

size_t FormatAddress(int family, const uint8_t* bytes, char* text, size_t size) {
    if (family == 6) return FormatIpv6(bytes, text, size);
    if (size == 0) return 0;
    int length = snprintf(text, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return length < 0 ? 0 : static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}

size_t FormatIpv6(const uint8_t* bytes, char* text, size_t size) {
    if (size == 0) return 0;
    unsigned groups[kGroups] = {};
    for (size_t i = 0; i < kGroups; ++i) groups[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    if (IsIpv4Mapped(groups)) {
        int length = snprintf(text, size, "::ffff:%u.%u.%u.%u", bytes[12], bytes[13], bytes[14], bytes[15]);
        return length < 0 ? 0 : static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
    }
    int runLength = 0;
    int run = LongestZeroRun(groups, &runLength);
    size_t used = 0;
    text[0] = '\0';
    for (int i = 0; i < kGroups && used + 1 < size; ++i) {
        int length;
        if (i == run) {
            length = snprintf(text + used, size - used, "::");
            i += runLength - 1;
        } else {
            int afterRun = run >= 0 && i == run + runLength;
            length = snprintf(text + used, size - used, i == 0 || afterRun ? "%x" : ":%x", groups[i]);
        }
        if (length < 0) break;
        used += static_cast<size_t>(length) < size - used ? static_cast<size_t>(length) : size - used - 1;
    }
    return used;
}
