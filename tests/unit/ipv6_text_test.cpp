#include "text/ipv6_text.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

// Each row: any form inet_pton reads, and the one RFC 5952 form it is written in.
TEST(FormatIpv6, WritesTheRecommendedForm) {
    const struct {
        const char* read;
        const char* written;
    } rows[] = {
        {"0:0:0:0:0:0:0:1", "::1"},
        {"0:0:0:0:0:0:0:0", "::"},
        {"2001:DB8::1", "2001:db8::1"},                              // lower case
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},  // no leading zeros
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},            // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},                     // the longest run
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},               // the first of equal runs
        {"1:0:0:0:0:0:0:0", "1::"},
        {"0:0:1:0:0:0:0:0", "0:0:1::"},
        {"fe80::", "fe80::"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::ffff:c000:0204", "::ffff:192.0.2.4"},  // IPv4-mapped: its last 32 bits dotted
        {"::c000:204", "::c000:204"},              // not mapped: hex
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.read);
        uint8_t bytes[16];
        ASSERT_EQ(1, inet_pton(AF_INET6, row.read, bytes));
        char text[kIpv6TextSize];
        size_t length = FormatIpv6(bytes, text, sizeof text);
        EXPECT_STREQ(row.written, text);
        EXPECT_EQ(strlen(row.written), length);
    }
}

TEST(FormatIpv6, CutsToTheBufferAndEndsIt) {
    uint8_t bytes[16];
    ASSERT_EQ(1, inet_pton(AF_INET6, "2001:db8:1:2:3:4:5:6", bytes));
    char text[8];
    FormatIpv6(bytes, text, sizeof text);
    EXPECT_STREQ("2001:db", text);
}
