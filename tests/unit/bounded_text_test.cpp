#include <gtest/gtest.h>

#include <string>

#include "chat/bounded_text.h"
#include "chat/chat_client.h"

namespace {

TEST(CopyText, CutsToTheBuffer) {
    char small[4];
    CopyText(small, sizeof small, "abcdef");
    EXPECT_STREQ("abc", small);
    CopyText(small, sizeof small, "ab");
    EXPECT_STREQ("ab", small);
}

TEST(EscapeControlBytes, ShowsControlBytesAndKeepsTheRest) {
    char shown[64];
    EscapeControlBytes(shown, sizeof shown, "ev\x1b[2Jil\x7f\x01");
    EXPECT_STREQ("ev\\x1b[2Jil\\x7f\\x01", shown);
    EscapeControlBytes(shown, sizeof shown, "caf\xc3\xa9 \xff");
    EXPECT_STREQ("caf\xc3\xa9 \xff", shown);
    // Cut at a whole escape, never half of one.
    char tiny[6];
    EscapeControlBytes(tiny, sizeof tiny,
                       "a\x1b"
                       "b");
    EXPECT_STREQ("a\\x1b", tiny);
    EscapeControlBytes(tiny, sizeof tiny, "ab\x1b");
    EXPECT_STREQ("ab", tiny);
}

TEST(IsNumericAddress, OnlyDigitsAndDotsSkipTheLookup) {
    const struct {
        const char* address;
        int numeric;
    } cases[] = {
        {"127.0.0.1", 1},  {"1.2.3.4.5", 1}, {"999", 1},       {"", 1},
        {"127.0.0.1a", 0}, {"12-3", 0},      {"localhost", 0}, {"1.2.3.\xb9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.numeric, IsNumericAddress(c.address));
    }
}

}  // namespace
