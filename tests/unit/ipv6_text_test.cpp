#include "text/ipv6_text.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

namespace {

struct Groups {
    uint16_t value[8];
};

void ToBytes(const Groups& groups, uint8_t* bytes) {
    for (size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(groups.value[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(groups.value[i]);
    }
}

}  // namespace

// Each row: an address's eight groups, and the one RFC 5952 form it is written in.
TEST(FormatIpv6, WritesTheRecommendedForm) {
    const struct {
        Groups groups;
        const char* written;
    } rows[] = {
        {{{0, 0, 0, 0, 0, 0, 0, 1}}, "::1"},
        {{{0, 0, 0, 0, 0, 0, 0, 0}}, "::"},
        {{{0x2001, 0xDB8, 0, 0, 0, 0, 0, 1}}, "2001:db8::1"},           // lower case, no leading zeros
        {{{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}}, "2001:db8:0:1:1:1:1:1"},  // one zero group stays
        {{{0x2001, 0, 0, 1, 0, 0, 0, 1}}, "2001:0:0:1::1"},             // the longest run
        {{{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}}, "2001:db8::1:0:0:1"},     // the first of equal runs
        {{{1, 0, 0, 0, 0, 0, 0, 0}}, "1::"},
        {{{0, 0, 1, 0, 0, 0, 0, 0}}, "0:0:1::"},
        {{{0xfe80, 0, 0, 0, 0, 0, 0, 0}}, "fe80::"},
        {{{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}}, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {{{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0204}}, "::ffff:192.0.2.4"},  // IPv4-mapped: its last 32 bits dotted
        {{{0, 0, 0, 0, 0, 0, 0xc000, 0x0204}}, "::c000:204"},             // not mapped: hex
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        uint8_t bytes[16];
        ToBytes(row.groups, bytes);
        char text[kIpv6TextSize];
        size_t length = FormatIpv6(bytes, text, sizeof text);
        EXPECT_STREQ(row.written, text);
        EXPECT_EQ(strlen(row.written), length);
    }
}

TEST(FormatIpv6, CutsToTheBufferAndEndsIt) {
    uint8_t bytes[16];
    ToBytes({{0x2001, 0xdb8, 1, 2, 3, 4, 5, 6}}, bytes);
    char text[8];
    EXPECT_EQ(7u, FormatIpv6(bytes, text, sizeof text));
    EXPECT_STREQ("2001:db", text);
}
