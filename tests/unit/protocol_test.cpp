// Event-line reading and the two outgoing messages.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "chat/chat_protocol.h"

namespace {

// One line as the server sends it, without its line feed, and the fields ParseEventLine should
// leave in the event. The reason is printed when a case fails.
struct ParseCase {
    const char* why;
    std::string line;
    int32_t id;
    std::string userName;
    uint32_t flags;
    std::string text;
};

// Both are longer than the fields they go into: a name keeps 127 bytes and a text 255. They have
// to stay above the table, because objects in one source file are initialised in order and the
// table copies them.
const std::string kLong200(200, 'n');
const std::string kLong300(300, 't');

// The numbers wrap modulo 2^32. The id 4294968297 is 4294967296 + 1001 and so reads as 1001, and
// the flags 1000000012, read as hex, keep their low 32 bits, 0x12. A long text is cut first and
// its closing quote looked for afterwards, so a quote beyond the 255 bytes has no effect.
const ParseCase kParseCases[] = {
    {"operator line, leading zeros in flags", "1001 USER alice 0012", 1001, "alice", 0x12, ""},
    {"plus sign on flags", "1001 USER a +12", 1001, "a", 0x12, ""},
    {"plus sign, short", "1001 USER a +2", 1001, "a", 0x02, ""},
    {"minus sign negates modulo 2^32", "1001 USER a -2", 1001, "a", 0xFFFFFFFEu, ""},
    {"0x prefix reads the same", "1001 USER a 0x12", 1001, "a", 0x12, ""},
    {"upper-case prefix and digits", "1001 USER a 0XAbC", 1001, "a", 0xABC, ""},
    {"no hex digit leaves flags 0", "1001 USER a zz", 1001, "a", 0, ""},
    {"prefix without digits leaves flags 0", "1001 USER a 0xg", 1001, "a", 0, ""},
    {"hex digits stop at the first other byte", "1001 USER a 12g4", 1001, "a", 0x12, ""},
    {"flags beyond 32 bits wrap", "1001 USER a 1000000012", 1001, "a", 0x12, ""},
    {"id beyond 32 bits wraps", "4294968297 USER a 2", 1001, "a", 2, ""},
    {"second token glued to the id", "1001X alice 0012", 1001, "alice", 0x12, ""},
    {"leading zeros in the id", "01001 USER bob 2", 1001, "bob", 2, ""},
    {"only an id", "1001", 1001, "", 0, ""},
    {"three tokens", "1001 USER bob", 1001, "bob", 0, ""},
    {"tabs and CR are white space", "1001\tUSER\tbob\t12\r", 1001, "bob", 0x12, ""},
    {"bytes from 0x80 up are not white space",
     "1001 U \xA0"
     "bob\xFF 6",
     1001,
     "\xA0"
     "bob\xFF",
     6, ""},
    {"CR ends the last token", "1001 USER bob 2\r", 1001, "bob", 2, ""},
    {"quoted text without its quotes", "1002 USER bob 0 \"hello there\"\r", 1002, "bob", 0, "hello there"},
    {"quotes inside the text stay", "1005 USER bob 0 \"say \"hi\" now\"", 1005, "bob", 0, "say \"hi\" now"},
    {"single quote keeps everything after it", "1005 USER bob 0 \"open\r", 1005, "bob", 0, "open\r"},
    {"text-only id ignores tokens", "1007 CHANNEL \"Lobby\"", 1007, "", 0, "Lobby"},
    {"text-only id without quote", "1013 x y 2", 1013, "", 0, ""},
    {"over-long name is cut, its rest never read as flags", "1001 USER " + kLong200 + " 2", 1001,
     kLong200.substr(0, 127), 2, ""},
    {"over-long second token is cut and skipped", "1001 " + kLong200 + " bob 12", 1001, "bob", 0x12, ""},
    {"text cut to 255, no closing quote among them", "1005 a b 0 \"" + kLong300 + "\"", 1005, "b", 0,
     kLong300.substr(0, 255)},
    {"text cut to 255 ends at the last quote within", "1005 a b 0 \"ab\"" + kLong300 + "\"", 1005, "b", 0, "ab"},
};

TEST(ParseEventLine, ReadsTokensByTheLineRules) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.why);
        EventLine event;
        ParseEventLine(c.line.c_str(), &event);
        EXPECT_EQ(c.id, event.id);
        EXPECT_EQ(c.userName, event.userName);
        EXPECT_EQ(c.flags, event.flags);
        EXPECT_EQ(c.text, event.text);
    }
}

TEST(ParseEventLine, EveryTextOnlyIdIgnoresTheTokensBeforeTheQuote) {
    // For these ids the tokens a, b and 12 must leave no trace. Under an id such as 1001 they
    // would give the name b and the flags 0x12.
    for (int32_t id : {1007, 1013, 1014, 1015, 1018, 1019}) {
        SCOPED_TRACE(id);
        EventLine event;
        ParseEventLine((std::to_string(id) + " a b 12 \"bad\"").c_str(), &event);
        EXPECT_EQ(id, event.id);
        EXPECT_STREQ("", event.userName);
        EXPECT_EQ(0u, event.flags);
        EXPECT_STREQ("bad", event.text);
    }
}

TEST(ParseEventLine, FieldsAreResetForEveryLine) {
    // One event is used for both lines on purpose: the short second line would show anything left
    // from the first.
    EventLine event;
    ParseEventLine("1001 USER alice 12 \"x\"", &event);
    ParseEventLine("1002", &event);
    EXPECT_EQ(1002, event.id);
    EXPECT_STREQ("", event.userName);
    EXPECT_EQ(0u, event.flags);
    EXPECT_STREQ("", event.text);
}

// GCC takes this attribute on a declaration but not on a definition, hence the separate line. With
// it the compiler checks the arguments of each call against the message format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result has to fit kSendBufferSize, because vsnprintf returns the full length even when it
// cuts the text, and that length is used to build the string.
std::string Format(const char* format, ...) {
    char buffer[kSendBufferSize];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(buffer, sizeof buffer, format, values);
    va_end(values);
    return std::string(buffer, static_cast<size_t>(length));
}

TEST(OutgoingMessages, AreTheExactBytes) {
    EXPECT_EQ(std::string("/join lobby\r\n"), Format(CHAT_JOIN_FORMAT, "lobby"));
    // Six bytes for the command and its blank, five for the name and two for the line end make 13.
    EXPECT_EQ(13u, Format(CHAT_JOIN_FORMAT, "lobby").size());
    std::string logon = Format(CHAT_LOGON_FORMAT, kLogonLead1, kLogonLead2, "Guest", "Maple");
    // The escape \x04 ends at the G only because G is no hex digit. A name starting with a letter
    // from A to F would be swallowed by it.
    EXPECT_EQ(std::string("\x03\x04Guest\r\nMaple\r\n"), logon);
    // Two lead bytes and two five-byte strings, each with its CR and LF: 2 + 7 + 7.
    EXPECT_EQ(16u, logon.size());
}

}  // namespace
