// JSON Lines results: every line must parse, whatever bytes a server sent.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "report/json_line.h"
#include "report/line_builder.h"

namespace {

std::string AsJsonString(const std::string& text) {
    char storage[kJsonLineSize];
    LineBuilder line(storage, sizeof storage);
    AppendJsonString(&line, text.c_str());
    return std::string(line.Text(), line.Length());
}

TEST(JsonString, EscapesWhatJsonForbidsAndReplacesInvalidUtf8LikePython) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string text;
        std::string json;  // between the quotes
    } cases[] = {
        {"alice", "alice"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\x1b[31mred", "\\u001b[31mred"},  // an escape sequence cannot reach a terminal through a script
        {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
        {" ~", " ~"},                                    // the edges of the printable range pass
        {"\xC3\xA9l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve"},  // valid UTF-8 passes
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},        // four bytes
        // Valid JSON text as they are, but a script's `jq -r` would write them to a terminal raw.
        {"\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f"},  // C1 controls
        {"a\xE2\x80\xAE"
         "b\xE2\x81\xA6\xE2\x81\xA9",
         "a\\u202eb\\u2066\\u2069"},  // bidi override, isolates
        {"\xE2\x80\xAA\xE2\x80\xA9\xE2\x81\xAA\xC2\xA0", "\\u202a\xE2\x80\xA9\xE2\x81\xAA\xC2\xA0"},  // neighbours pass
        {"\xE2\x82", fffd},  // one cut-off character: one replacement
        {"\xE2\x82x", fffd + "x"},
        {"\xF0\x9F\x98"
         "A",
         fffd + "A"},
        {"\xFF\xFE", fffd + fffd},                        // bytes that start nothing: one each
        {"\xC0\xAF", fffd + fffd},                        // an overlong pair
        {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\x80\xBF"
         "ok",
         fffd + fffd + "ok"},                       // stray continuation bytes
        {"\xE9l\xE8ve", fffd + "l" + fffd + "ve"},  // Latin-1 is not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ("\"" + c.json + "\"", AsJsonString(c.text));
    }
}

TEST(JsonLine, CarriesTheFieldsOfEachResultInOrder) {
    ServerEntry entry = {"localhost:7001", "localhost", 7001};
    VisitRecord outcome = {};
    outcome.result = kResultOperator;
    strcpy(outcome.operators[0].user, "al\"ice");
    outcome.operators[0].flags = 0x12;
    outcome.addressKnown = 1;
    const unsigned char loopback[4] = {127, 0, 0, 1};
    outcome.address.family = 4;
    memcpy(outcome.address.bytes, loopback, sizeof loopback);
    outcome.elapsedMs = 1003;
    outcome.startedUnixMs = 1797924600123;  // 2026-12-22T07:30:00.123Z
    outcome.connectUs = 1;
    outcome.answerUs = 2001234;
    char line[kJsonLineSize];
    FormatJsonLine(line, sizeof line, entry, "my channel", outcome, nullptr);
    EXPECT_STREQ(
        "{\"server\":\"localhost:7001\",\"address\":\"127.0.0.1\",\"port\":7001,\"channel\":\"my channel\","
        "\"result\":\"operator\",\"user\":\"al\\\"ice\",\"flags\":18,\"elapsed_ms\":1003,"
        "\"time\":\"2026-12-22T07:30:00.123Z\",\"connect_ms\":0.001,\"answer_ms\":2001.234,\"family\":4}\n",
        line);

    outcome.result = kResultUnhandledEvent;
    outcome.eventId = 1020;
    outcome.addressKnown = 0;
    outcome.connectUs = kNoDuration;
    outcome.answerUs = kNoDuration;
    FormatJsonLine(line, sizeof line, entry, "lobby", outcome, nullptr);
    EXPECT_STREQ(
        "{\"server\":\"localhost:7001\",\"address\":null,\"port\":7001,\"channel\":\"lobby\","
        "\"result\":\"unhandled_event\",\"event\":1020,\"elapsed_ms\":1003,"
        "\"time\":\"2026-12-22T07:30:00.123Z\",\"connect_ms\":null,\"answer_ms\":null,\"family\":null}\n",
        line);
}

TEST(JsonLine, TheLongestLineFitsWhole) {
    ServerEntry entry = {};
    std::string host =
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
    snprintf(entry.text, sizeof entry.text, "%s:65535", host.c_str());
    VisitRecord outcome = {};
    outcome.result = kResultOperator;
    memset(outcome.operators[0].user, 0x01, sizeof outcome.operators[0].user - 1);  // every byte escaped at six
    outcome.operators[0].flags = 0xFFFFFFFFu;
    outcome.elapsedMs = UINT64_MAX;
    std::string channel(99, '\x02');
    char line[kJsonLineSize];
    size_t length = FormatJsonLine(line, sizeof line, entry, channel.c_str(), outcome, nullptr);
    ASSERT_LT(length, sizeof line);
    EXPECT_EQ('\n', line[length - 1]);
    EXPECT_EQ('}', line[length - 2]);
}

}  // namespace
