// The metrics text: every family with its HELP and TYPE, label values that
// parse whatever a server sent, and series left out where a value is null.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "report/prometheus_metrics.h"
#include "tests/support/string_output.h"

namespace {

// Checks the Prometheus text written for a scan, from the escaping of one label value to whole
// families of series. AsLabel captures what AppendLabelValue puts into a line, while the Metrics
// tests pass a VisitsReport to WritePrometheusMetrics and search the text it produces. That report
// points at the fixture's servers and records, so a test changes those first and then writes. The
// counters of a watch are a separate argument, and their families are absent when it is null.
std::string AsLabel(const std::string& text) {
    char storage[1024];
    LineBuilder line(storage, sizeof storage);
    AppendLabelValue(&line, text.c_str());
    return std::string(line.Text(), line.Length());
}

TEST(LabelValue, EscapesAsTheFormatSaysAndKeepsOutControlBytesAndInvalidUtf8) {
    // U+FFFD, the replacement character, as UTF-8. It stands in for a control character or for
    // bytes that do not decode.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string text;
        std::string label;  // between the quotes
    } cases[] = {
        {"alice", "alice"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"two\nlines", "two\\nlines"},
        {"\r\t\x01\x1b[31m\x7f", fffd + fffd + fffd + fffd + "[31m" + fffd},               // no control byte at all
        {"\xC2\x9B", fffd},                                                                // nor a C1 control
        {"\xC3\xA9l\xC3\xA8ve \xF0\x9F\x98\x80", "\xC3\xA9l\xC3\xA8ve \xF0\x9F\x98\x80"},  // valid UTF-8 passes
        {"\xE2\x82x", fffd + "x"},                                                         // a cut character: one
        {"\xFF\xFE", fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
        {"\\n", "\\\\n"},                      // a backslash and an n stay two characters
    };
    // The number of replacements follows how far a sequence was valid. E2 82 is the start of a
    // real character and becomes one, whereas ED cannot be followed by A0, so the three bytes of
    // the surrogate become three. C2 9B decodes properly but to a control character, so it becomes
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // AppendLabelValue writes the surrounding quotes itself.
        EXPECT_EQ("\"" + c.label + "\"", AsLabel(c.text));
    }
}

// Two servers, one that answered and one that was unreachable, with room for a third that a test
// can add by raising scan.count.
class Metrics : public ::testing::Test {
protected:
    void SetUp() override {
        memset(servers, 0, sizeof servers);
        memset(records, 0, sizeof records);
        strcpy(servers[0].text, "127.0.0.1");
        strcpy(servers[1].text, "chat.example:7000");
        records[0].result = kResultOperator;
        records[0].operatorCount = 3;
        strcpy(records[0].operators[0].user, "alice");
        // This byte and the next name's are both invalid UTF-8 and both turn into U+FFFD. Two
        // series with equal labels are not allowed in the format, so the info family must show one
        // for them while the operator count stays 3.
        strcpy(records[0].operators[1].user, "\xFF");
        strcpy(records[0].operators[2].user, "\xFE");  // the same label as the one before
        records[0].users = 7;
        records[0].wholeList = 1;
        // Connect and answer times are in microseconds and the elapsed time in milliseconds, while
        // the metrics are in seconds: 250 becomes 0.000250, 1500042 becomes 1.500042 and 1003
        // becomes 1.003.
        records[0].connectUs = 250;
        records[0].answerUs = 1500042;
        records[0].elapsedMs = 1003;
        records[1].result = kResultUnreachable;
        // Marks a time that was not measured. The series is then left out, since a zero would read
        // as an instant connection.
        records[1].connectUs = kNoDuration;
        records[1].answerUs = kNoDuration;
        records[1].elapsedMs = 2;
        // The duration and the time of the scan are both in milliseconds, printed as 1.010 and
        // 1766390400.123 seconds.
        scan = {"lobby", servers, records, 2, 0, 1010, 1766390400123, 0};
    }

    ServerEntry servers[3];
    VisitRecord records[3];
    VisitsReport scan;
};

// The text must begin with exactly this, so it also pins the order of the two families and shows
// that no further server slips in between.
const char kFamilies[] =
    "# HELP opscan_up 1 when the server was reached and the logon went out, else 0.\n"
    "# TYPE opscan_up gauge\n"
    "opscan_up{server=\"127.0.0.1\",channel=\"lobby\"} 1\n"
    "opscan_up{server=\"chat.example:7000\",channel=\"lobby\"} 0\n"
    "# HELP opscan_operator_present 1 when the server lists an operator in the channel, else 0.\n"
    "# TYPE opscan_operator_present gauge\n"
    "opscan_operator_present{server=\"127.0.0.1\",channel=\"lobby\"} 1\n"
    "opscan_operator_present{server=\"chat.example:7000\",channel=\"lobby\"} 0\n";

TEST_F(Metrics, EveryFamilyInOrderWithNullsLeftOut) {
    StringOutput out;
    WritePrometheusMetrics(scan, nullptr, &out);
    const std::string& text = out.text;
    EXPECT_EQ(0u, text.find(kFamilies)) << text;
    // Several pieces run on into the next HELP line on purpose. That proves nothing follows in the
    // family: no connect or answer time for the unreachable server, and no third info series for
    // the name that came out twice.
    const char* const present[] = {
        "opscan_result{server=\"127.0.0.1\",channel=\"lobby\",result=\"operator\"} 1\n"
        "opscan_result{server=\"127.0.0.1\",channel=\"lobby\",result=\"no_operator\"} 0\n",
        "opscan_result{server=\"chat.example:7000\",channel=\"lobby\",result=\"unreachable\"} 1\n",
        "opscan_result{server=\"chat.example:7000\",channel=\"lobby\",result=\"not_visited\"} 0\n"
        "# HELP opscan_operators ",
        "opscan_operators{server=\"127.0.0.1\",channel=\"lobby\"} 3\n",
        "# TYPE opscan_operator_info gauge\n"
        "opscan_operator_info{server=\"127.0.0.1\",channel=\"lobby\",user=\"alice\"} 1\n"
        "opscan_operator_info{server=\"127.0.0.1\",channel=\"lobby\",user=\"\xEF\xBF\xBD\"} 1\n"
        "# HELP opscan_connect_seconds ",
        "# TYPE opscan_connect_seconds gauge\n"
        "opscan_connect_seconds{server=\"127.0.0.1\",channel=\"lobby\"} 0.000250\n"
        "# HELP opscan_answer_seconds ",
        "opscan_answer_seconds{server=\"127.0.0.1\",channel=\"lobby\"} 1.500042\n# HELP",
        "opscan_visit_seconds{server=\"127.0.0.1\",channel=\"lobby\"} 1.003\n"
        "opscan_visit_seconds{server=\"chat.example:7000\",channel=\"lobby\"} 0.002\n",
        "opscan_scan_duration_seconds{channel=\"lobby\"} 1.010\n",
        "# TYPE opscan_scan_timestamp_seconds gauge\n"
        "opscan_scan_timestamp_seconds{channel=\"lobby\"} 1766390400.123\n",
    };
    for (const char* piece : present) EXPECT_NE(std::string::npos, text.find(piece)) << piece << "\nin:\n" << text;
    EXPECT_EQ(std::string::npos, text.find("opscan_users"));  // counted only with --all
    EXPECT_EQ(std::string::npos, text.find("_total"));
    size_t resultLines = 0;
    // The newline in front keeps the HELP and TYPE lines out of the count. Each server has one
    // series for each kind of result, 1 for the one that holds and 0 for the rest.
    for (size_t at = 0; (at = text.find("\nopscan_result{", at)) != std::string::npos; ++at) ++resultLines;
    EXPECT_EQ(2u * kResultKindCount, resultLines);
    EXPECT_EQ('\n', text.back());
    // Read as unsigned, since the bytes of U+FFFD would be negative in a signed char and fail the
    // comparison.
    for (unsigned char c : text) EXPECT_TRUE(c == '\n' || c >= 0x20) << static_cast<int>(c);
}

// No scan of a real server ends so since such a logon is refused at start;
// the record can still say it.
TEST_F(Metrics, ALogonThatCouldNotBeSentIsDownWithItsResult) {
    records[1].result = kResultLogonFailed;
    // The connection itself was made, so this shows that opscan_up needs more than a connect time
    // to be 1.
    records[1].connectUs = 300;
    StringOutput out;
    WritePrometheusMetrics(scan, nullptr, &out);
    EXPECT_NE(std::string::npos, out.text.find("opscan_up{server=\"chat.example:7000\",channel=\"lobby\"} 0\n"));
    EXPECT_NE(
        std::string::npos,
        out.text.find("opscan_result{server=\"chat.example:7000\",channel=\"lobby\",result=\"logon_failed\"} 1\n"));
}

// --max-time kept the visit from beginning: no gauge may read as down or
// without an operator, and the result says why there is none.
TEST_F(Metrics, AVisitNeverBegunHasOnlyItsResult) {
    records[1].result = kResultNotVisited;
    records[1].elapsedMs = 0;
    StringOutput out;
    WritePrometheusMetrics(scan, nullptr, &out);
    std::string others;
    // Collects each line that names the server and does not start with opscan_result. Comparing
    // the collection with an empty string makes a failure print the lines that should not be
    // there.
    for (size_t at = 0, end; (end = out.text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.text.substr(at, end - at);
        if (line.find("server=\"chat.example:7000\"") != std::string::npos && line.rfind("opscan_result{", 0) != 0) {
            others += line + "\n";
        }
    }
    EXPECT_EQ("", others);
    EXPECT_NE(
        std::string::npos,
        out.text.find("opscan_result{server=\"chat.example:7000\",channel=\"lobby\",result=\"not_visited\"} 1\n"));
}

TEST_F(Metrics, UsersWithAllAServerListedTwiceOnceAndTheCountersOfAWatch) {
    scan.usersCounted = 1;
    // The same name again, but with the unreachable server's record. If it were written, it would
    // repeat the labels of the first entry with other values.
    servers[2] = servers[0];
    records[2] = records[1];
    scan.count = 3;
    static WatchStats counters;  // large: 64 servers and their previous visits
    // The object is static, so it is set to a known start before the first visit is added.
    counters.Reset();
    VisitRecord visit = {};
    for (int round = 0; round < 5; ++round) {
        visit.result = kResultOperator;
        counters.Add(0, visit, 0);  // 127.0.0.1: operator
        visit.result = kResultUnreachable;
        // The second server misses the last round, which keeps visits and rounds apart: it ends
        // with 4 visits while EndRound has counted 5 rounds. The index is the server's place in
        // the scan, which is how the counter gets its label.
        if (round < 4) counters.Add(1, visit, 0);  // chat.example: unreachable
        counters.EndRound();
    }
    StringOutput out;
    WritePrometheusMetrics(scan, &counters, &out);
    const std::string& text = out.text;
    // The comment sign right after the 7 shows that neither the unreachable server nor the
    // repeated one has a users series.
    EXPECT_NE(std::string::npos, text.find("# TYPE opscan_users gauge\n"
                                           "opscan_users{server=\"127.0.0.1\",channel=\"lobby\"} 7\n#"));
    EXPECT_EQ(0u, text.find(kFamilies));  // the repeated entry adds no series
    EXPECT_NE(std::string::npos, text.find("# TYPE opscan_rounds_total counter\n"
                                           "opscan_rounds_total{channel=\"lobby\"} 5\n"));
    EXPECT_NE(std::string::npos,
              text.find("# TYPE opscan_visits_total counter\n"
                        "opscan_visits_total{server=\"127.0.0.1\",channel=\"lobby\",result=\"operator\"} 5\n"));
    EXPECT_NE(
        std::string::npos,
        text.find("opscan_visits_total{server=\"chat.example:7000\",channel=\"lobby\",result=\"unreachable\"} 4\n"));
}

// A user count from a list that broke off is too low, so it is left out, not shown as if complete:
// 14 users at the time limit give no series. A whole list of no one is a real answer and gives 0.
TEST_F(Metrics, UsersOnlyForAListReadToItsEndAndEveryOperatorCountedPastTheNamesKept) {
    scan.usersCounted = 1;
    const struct {
        const char* what;
        VisitResult result;
        int users;
        int wholeList;
        int operators;
        const char* usersSample;  // nullptr: no opscan_users series
    } cases[] = {
        {"unreachable", kResultUnreachable, 0, 0, 0, nullptr},
        {"channel full before any member", kResultChannelFull, 0, 0, 0, nullptr},
        {"a reset mid-list", kResultOperator, 2, 0, 1, nullptr},
        {"the time limit mid-list", kResultOperator, 14, 0, 3, nullptr},
        {"a whole list", kResultOperator, 9, 1, 2, " 9\n"},
        {"a whole list of no one", kResultNoOperator, 0, 1, 0, " 0\n"},
        {"more operators than names kept", kResultOperator, 50, 1, 40, " 50\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record, so that no names or flags remain from the case before.
        records[0] = VisitRecord();
        records[0].result = c.result;
        records[0].users = c.users;
        records[0].wholeList = c.wholeList;
        records[0].operatorCount = c.operators;
        records[0].operatorsCut = c.operators > kOperatorsMax;
        // The array has room for kOperatorsMax names, so the loop stops there even when the count
        // goes further, as the cut flag above records.
        for (int k = 0; k < c.operators && k < kOperatorsMax; ++k) snprintf(records[0].operators[k].user, 8, "op%d", k);
        records[0].connectUs = kNoDuration;
        records[0].answerUs = kNoDuration;
        scan.count = 1;
        StringOutput out;
        WritePrometheusMetrics(scan, nullptr, &out);
        const std::string series = "\nopscan_users{server=\"127.0.0.1\",channel=\"lobby\"}";
        size_t users = out.text.find(series);
        if (c.usersSample == nullptr) {
            EXPECT_EQ(std::string::npos, users);
        } else {
            EXPECT_EQ(series + c.usersSample, out.text.substr(users, series.size() + strlen(c.usersSample)));
        }
        const std::string labels = "{server=\"127.0.0.1\",channel=\"lobby\"} ";
        // The figure is the record's count and not the number of names stored, so the last case
        // must give 40.
        EXPECT_NE(std::string::npos, out.text.find("\nopscan_operators" + labels + std::to_string(c.operators) + "\n"));
        // Written in each case, with 0 when all the names were kept.
        EXPECT_NE(std::string::npos,
                  out.text.find("\nopscan_operators_cut" + labels + (c.operators > kOperatorsMax ? "1" : "0") + "\n"));
    }
}

}  // namespace
