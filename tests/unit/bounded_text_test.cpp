/*
 * Checks the text helpers at their edges: cutting to a buffer, escaping bytes a terminal could
 * obey, dropping half characters, reading decimals and telling numeric addresses from names. Apart
 * from the first test, each builds a local table of input, limits and expected result, then runs
 * the helper on one row after another into a fresh result. SCOPED_TRACE names the row, so a
 * failure inside the loop can be traced to its data. Many rows come in neighbouring pairs, one on
 * each side of a limit, and a new limit wants both.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "chat/chat_client.h"
#include "text/ascii.h"
#include "text/bounded_text.h"

namespace {

TEST(CopyText, CutsToTheBuffer) {
    // Room for three characters and the closing NUL, which is why "abcdef" comes back as "abc".
    char small[4];
    CopyText(small, sizeof small, "abcdef");
    EXPECT_STREQ("abc", small);
    // Copying again over the longer text proves that the NUL is written after the new end; without
    // it the old third letter would still be there and the result would read "abc".
    CopyText(small, sizeof small, "ab");
    EXPECT_STREQ("ab", small);
}

// What a server's text may not send the terminal is written \xNN byte by
// byte; printable UTF-8 passes. The buffer cuts at a whole character.
TEST(EscapeControlBytes, EscapesWhatCouldDriveTheTerminal) {
    // 126 letters and one lead byte make 127 bytes. The lead byte has no continuation after it, so
    // it is shown as four characters, \xc3, and the result grows to 130.
    const std::string name127 = std::string(126, 'n') + "\xc3";  // cut upstream inside a character
    const struct {
        const char* what;
        // Some literals are split in two because a hex escape in C++ takes every hex digit that
        // follows: "\x9b31m" in one piece would be read as the single escape \x9b31.
        std::string text;
        std::string shown;
        // The buffer size given to the helper, closing NUL included. "a" and one escape are 5
        // characters, so 6 is enough; "ab" and one escape need 7, so with 6 the escape is left out
        // whole. An escaped two-byte character counts as one unit of 8: after "a" it fits in 10,
        // while 9 leaves only "a".
        size_t size;
    } cases[] = {
        {"C0 controls and DEL", "ev\x1b[2Jil\x7f\x01", "ev\\x1b[2Jil\\x7f\\x01", 64},
        {"0x1F, the last C0", "\x1f", "\\x1f", 64},
        {"0x20 and 0x7E are printable", " ~", " ~", 64},
        // A backslash as typed would read like the start of an escape.
        {"a backslash is escaped too", "x\\x1b", "x\\x5cx1b", 64},
        {"so x and ESC read apart from it", "x\x1b", "x\\x1b", 64},
        {"two-byte character", "caf\xc3\xa9", "caf\xc3\xa9", 64},
        {"U+0080, the first C1", "\xc2\x80", "\\xc2\\x80", 64},
        {"U+009B, the C1 CSI",
         "a\xc2\x9b"
         "31m",
         "a\\xc2\\x9b31m", 64},
        {"U+009F, the last C1", "\xc2\x9f", "\\xc2\\x9f", 64},
        {"U+00A0 follows C1", "\xc2\xa0", "\xc2\xa0", 64},
        {"raw 0x9B, a stray continuation",
         "\x9b"
         "31m",
         "\\x9b31m", 64},
        {"0xFF never occurs in UTF-8", "\xff", "\\xff", 64},
        {"overlong two-byte NUL", "\xc0\x80", "\\xc0\\x80", 64},
        {"overlong three-byte slash", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", 64},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf", 64},
        {"U+D7FF below the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf", 64},
        {"surrogate U+D800", "\xed\xa0\x80", "\\xed\\xa0\\x80", 64},
        {"surrogate U+DFFF", "\xed\xbf\xbf", "\\xed\\xbf\\xbf", 64},
        {"U+E000 above the surrogates", "\xee\x80\x80", "\xee\x80\x80", 64},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 64},
        {"U+10FFFF, the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", 64},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 64},
        {"lead byte 0xF5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", 64},
        {"sequence broken by ASCII",
         "\xe2\x82"
         "A",
         "\\xe2\\x82A", 64},
        {"sequence broken by a lead", "\xe2\xc3\xa9", "\\xe2\xc3\xa9", 64},
        {"sequence cut by the end", "ok\xe2\x82", "ok\\xe2\\x82", 64},
        {"U+2029 below the embeddings", "\xe2\x80\xa9", "\xe2\x80\xa9", 64},
        {"U+202A, embedding", "\xe2\x80\xaa", "\\xe2\\x80\\xaa", 64},
        {"U+202E, right-to-left override",
         "a\xe2\x80\xae"
         "b",
         "a\\xe2\\x80\\xaeb", 64},
        {"U+202F above the overrides", "\xe2\x80\xaf", "\xe2\x80\xaf", 64},
        {"U+2065 below the isolates", "\xe2\x81\xa5", "\xe2\x81\xa5", 64},
        {"U+2066, isolate", "\xe2\x81\xa6", "\\xe2\\x81\\xa6", 64},
        {"U+2069, isolate end", "\xe2\x81\xa9", "\\xe2\\x81\\xa9", 64},
        {"U+206A above the isolates", "\xe2\x81\xaa", "\xe2\x81\xaa", 64},
        {"a 127-byte name ending in half a character", name127, std::string(126, 'n') + "\\xc3", 512},
        // The buffer: a whole escape or none, a whole character or none.
        {"escape that fits",
         "a\x1b"
         "b",
         "a\\x1b", 6},
        {"escape that does not fit", "ab\x1b", "ab", 6},
        {"character that fits", "a\xc3\xa9", "a\xc3\xa9", 4},
        {"character that does not fit", "a\xc3\xa9", "a", 3},
        {"escaped character that fits", "a\xc2\x9b", "a\\xc2\\x9b", 10},
        {"escaped character that does not fit", "a\xc2\x9b", "a", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char shown[512];
        // A row larger than the array would let the helper write past its end, so the test stops
        // here before the call.
        ASSERT_LE(c.size, sizeof shown);
        EscapeControlBytes(shown, c.size, c.text.c_str());
        EXPECT_EQ(c.shown, std::string(shown));
    }
}

// A field the line's reader filled to the brim loses the part of a
// character its cut left; anything shorter is copied as it is.
TEST(CopyFieldWhole, DropsOnlyTheCharacterACutLeftHalf) {
    // Each filler leaves room for its tail so that the text is 127 bytes long: 126 + 1, 125 + 2
    // and 124 + 3. At that length an unfinished character counts as cut; the same lead byte after
    // "ab" makes only 3 bytes and is kept.
    const std::string fill126(126, 'n');
    const std::string fill125(125, 'n');
    const std::string fill124(124, 'n');
    const struct {
        const char* what;
        std::string text;
        std::string kept;
    } cases[] = {
        {"the first byte of a two-byte character", fill126 + "\xc3", fill126},
        {"two bytes of a three-byte character", fill125 + "\xe2\x82", fill125},
        {"three bytes of a four-byte character", fill124 + "\xf0\x9f\x98", fill124},
        {"a whole two-byte character at the end", fill125 + "\xc3\xa9", fill125 + "\xc3\xa9"},
        {"a whole four-byte character at the end", std::string(123, 'n') + "\xf0\x9f\x98\x80",
         std::string(123, 'n') + "\xf0\x9f\x98\x80"},
        {"ASCII to the brim", std::string(127, 'n'), std::string(127, 'n')},
        {"a byte that starts nothing stays, for the escaping to show", fill126 + "\xff", fill126 + "\xff"},
        {"a stray continuation byte stays", fill126 + "\x80", fill126 + "\x80"},
        {"a short name keeps its half character: it was not cut", "ab\xc3", "ab\xc3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row with 127 ASCII bytes must survive whole, so this array has to hold at least 128
        // with the NUL.
        char kept[kTextFieldSize];
        CopyFieldWhole(kept, sizeof kept, c.text.c_str(), kTextFieldSize);
        EXPECT_EQ(c.kept, std::string(kept));
    }
}

// The row 18446744073709551616 is 2 to the power 64. In 64-bit arithmetic it wraps to 0, which
// would pass a limit compared only after the last digit, so the limit has to hold while the digits
// are being read.
TEST(ReadPlainDecimal, DigitsOnlyNoLeadingZeroAndNeverPastTheLimit) {
    const struct {
        const char* text;
        unsigned long max;
        int read;
        unsigned long value;
    } cases[] = {
        {"0", 9, 1, 0},
        {"7", 9, 1, 7},
        {"65535", 65535, 1, 65535},
        {"65536", 65535, 0, 0},
        {"255", 255, 1, 255},
        {"256", 255, 0, 0},
        {"9", 5, 0, 0},  // a limit below one digit
        {"18446744073709551616", 4294967295ul, 0, 0},
        {"", 9, 0, 0},
        {"07", 9, 0, 0},
        {"00", 9, 0, 0},
        {"+1", 9, 0, 0},
        {"1 ", 9, 0, 0},
        {"1.5", 9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that no row expects. Refused input must leave the caller's value alone: "65536"
        // with the limit 65535 returns 0 and the marker is still there afterwards.
        unsigned long value = 12345;
        EXPECT_EQ(c.read, ReadPlainDecimal(c.text, strlen(c.text), c.max, &value));
        EXPECT_EQ(c.read ? c.value : 12345ul, value);
    }
}

// The answer concerns the characters and not the shape: "999", "1.2.3.4.5" and the empty text all
// give 1, so a 1 doesn't mean the address is valid. The byte 0xb9 is '9' with the top bit set, and
// must not pass for a digit.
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
