// The check plugin's thresholds, status and output.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "report/nagios_check.h"
#include "tests/support/string_output.h"
#include "text/bounded_text.h"

namespace {

// Follows the check plugin from threshold text to printed report. ReadNagiosRange parses a range,
// RangeAlerts judges one value against it, CheckStatus combines the warning and critical ranges
// for a number of servers without an operator, and WriteNagiosCheck prints the report and returns
// the status. The output tests share a fixture of four servers whose records they alter before
// writing. The size below is that of the buffer for the reason a range was refused.
const size_t kWhySize = 200;

// A plain range alerts outside its ends and a leading @ turns that round, so "@~:" alerts at any
// number. The text is kept as given because the report prints it again.
TEST(NagiosRange, AlertsAsThePluginGuidelinesSay) {
    const struct {
        const char* range;
        double value;
        int alerts;
    } cases[] = {
        {"10", 0, 0},      {"10", 10, 0},     {"10", 11, 1},     {"10", -1, 1},     // 0..10, ends included
        {"10:", 10, 0},    {"10:", 9, 1},     {"10:", 1e9, 0},                      // below 10
        {"~:10", -1e9, 0}, {"~:10", 10, 0},   {"~:10", 11, 1},                      // above 10
        {"10:20", 9, 1},   {"10:20", 15, 0},  {"10:20", 21, 1},                     // outside 10..20
        {"@10:20", 10, 1}, {"@10:20", 20, 1}, {"@10:20", 21, 0}, {"@10:20", 9, 0},  // inside, ends included
        {":5", 0, 0},      {":5", -1, 1},                                           // an empty start is 0
        {"0", 0, 0},       {"0", 1, 1},                                             // the default warning
        {"1.5", 1, 0},     {"1.5", 2, 1},     {"-2:-1", -1, 0},  {"-2:-1", 0, 1},   // decimals and signs
        {"~:", 1e9, 0},    {"@~:", 0, 1},     {"@5", 5, 1},      {"@5", 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.range) + " at " + std::to_string(c.value));
        NagiosRange range;
        char why[kWhySize] = "";
        ASSERT_EQ(1, ReadNagiosRange(c.range, &range, why, sizeof why));
        EXPECT_EQ(c.alerts, RangeAlerts(range, c.value));
        EXPECT_STREQ(c.range, range.text);
    }
}

// Several of these would pass a general number parser: an exponent, hexadecimal, inf and nan, or a
// point without digits on both sides. Spaces are not skipped either, and 10:5 fails because its
// start lies above its end.
TEST(NagiosRange, RefusesWhatIsNotARange) {
    const char* const bad[] = {
        "",      "@",   ":",
        "~",     "x",   "10:5",
        "1e3",   "inf", "nan",
        "0x10",  "1.",  ".5",
        "10::",  "~10", "10:~",
        "@@1",   " 1",  "1 ",
        "1:2:3", "--1", "123456789012345678901234567890123456789012345678",  // longer than kept
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        NagiosRange range;
        range.text[0] = 'k';
        char why[kWhySize] = "";
        EXPECT_EQ(0, ReadNagiosRange(text, &range, why, sizeof why));
        EXPECT_STREQ("not a range (N, N:, ~:N, N:M or @N:M)", why);
        EXPECT_EQ('k', range.text[0]);  // a refused range leaves the old one
    }
}

TEST(NagiosStatus, CriticalBeforeWarningAndTheDefaults) {
    NagiosThresholds defaults;
    // The critical default is one less than the number of servers, so it alerts when all of them
    // lack an operator. For 3 servers, 0 is OK, 1 and 2 leave the warning range 0..0, and 3 leaves
    // the critical range 0..2 too.
    SetDefaultThresholds(&defaults, 3);
    EXPECT_STREQ("0", defaults.warning.text);
    EXPECT_STREQ("2", defaults.critical.text);
    const NagiosStatus byCount[] = {kNagiosOk, kNagiosWarning, kNagiosWarning, kNagiosCritical};
    for (int without = 0; without <= 3; ++without) EXPECT_EQ(byCount[without], CheckStatus(defaults, without));

    NagiosThresholds one;
    // Both defaults are then "0", so a count of 1 alerts for both and the graver status must be
    // returned.
    SetDefaultThresholds(&one, 1);  // one server without an operator is every server
    EXPECT_EQ(kNagiosCritical, CheckStatus(one, 1));

    NagiosThresholds given;
    char why[kWhySize] = "";
    // Warning alerts outside 0..2 and critical at exactly 1. So 0 and 2 alert for neither, while 3
    // is past the warning range but not in the critical one.
    ASSERT_TRUE(ReadNagiosRange("2", &given.warning, why, sizeof why));
    ASSERT_TRUE(ReadNagiosRange("@1:1", &given.critical, why, sizeof why));
    EXPECT_EQ(kNagiosOk, CheckStatus(given, 0));
    EXPECT_EQ(kNagiosCritical, CheckStatus(given, 1));  // in both ranges: critical wins
    EXPECT_EQ(kNagiosOk, CheckStatus(given, 2));
    EXPECT_EQ(kNagiosWarning, CheckStatus(given, 3));
}

class NagiosOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroed first, so that fields a test does not set, such as the operator counts of the
        // other three records, read as none.
        memset(servers, 0, sizeof servers);
        memset(records, 0, sizeof records);
        const char* const names[] = {"127.0.0.1", "127.0.0.2", "host.example:7000", "127.0.0.4"};
        for (int i = 0; i < 4; ++i) CopyText(servers[i].text, sizeof servers[i].text, names[i]);
        records[0].result = kResultOperator;
        records[0].operatorCount = 3;
        strcpy(records[0].operators[0].user, "alice");
        // In plugin output a bar starts the performance data, so one inside a name has to be
        // escaped, as does the one in the channel's name below.
        strcpy(records[0].operators[1].user, "b|o\x1b[2Jb");  // neither perfdata nor a terminal escape
        // The report joins names with commas, so a comma within a name is written as \x2c.
        strcpy(records[0].operators[2].user, "c,d");          // one name, not two
        records[1].result = kResultUnreachable;
        records[2].result = kResultTimeout;
        records[3].result = kResultUnreachable;
        // The scan points at the fixture's arrays, so a test can change a record afterwards and
        // the report shows it. The limit is zero here, which leaves the maximum of `time` out;
        // 10042 is the duration in milliseconds.
        scan = {"lobby|x", servers, records, 4, 0, 10042, 0, 0};
    }

    ServerEntry servers[4];
    VisitRecord records[4];
    VisitsReport scan;
};

TEST_F(NagiosOutput, StatusLinePerfdataAndOneLinePerServer) {
    NagiosThresholds thresholds;
    SetDefaultThresholds(&thresholds, 4);
    StringOutput out;
    // Three of four servers lack an operator. That is outside the warning range 0 but still within
    // the critical range 3, so the status is a warning. Each figure reads value, warning,
    // critical, minimum, maximum.
    EXPECT_EQ(kNagiosWarning, WriteNagiosCheck(scan, thresholds, &out));
    EXPECT_EQ(
        "OPSCAN WARNING - 1 of 4 servers see an operator in lobby\\x7cx | with_operator=1;;;0;4 "
        "without_operator=3;0;3;0;4 unreachable=2;;;0;4 timeout=1;;;0;4 time=10.042s;;;0\n"
        "127.0.0.1: operator alice,b\\x7co\\x1b[2Jb,c\\x2cd\n"
        "127.0.0.2: unreachable\n"
        "host.example:7000: timeout\n"
        "127.0.0.4: unreachable\n",
        out.text);
}

// The run's limit is the maximum of `time`, in seconds as the option takes
// them, and a check that ran past it while it ended reports the limit.
TEST_F(NagiosOutput, TheTimeLimitIsTheMaximumOfTime) {
    NagiosThresholds thresholds;
    SetDefaultThresholds(&thresholds, 4);
    const struct {
        unsigned limitMs;
        uint64_t durationMs;
        const char* ending;
    } cases[] = {
        {10000, 10002, " time=10.000s;;;0;10\n"},  // whole seconds carry no decimals
        {10000, 9876, " time=9.876s;;;0;10\n"},    // within the limit: as measured
        {2500, 2500, " time=2.500s;;;0;2.5\n"},
        {1250, 1731, " time=1.250s;;;0;1.25\n"},
        {100, 101, " time=0.100s;;;0;0.1\n"},
        {2, 40, " time=0.002s;;;0;0.002\n"},  // the fraction's leading zeros kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limitMs);
        scan.limitMs = c.limitMs;
        scan.durationMs = c.durationMs;
        StringOutput out;
        WriteNagiosCheck(scan, thresholds, &out);
        // `time` is the last figure of the first line, so comparing the line's end checks its
        // value and its maximum together.
        std::string first = out.text.substr(0, out.text.find('\n') + 1);
        // Without this the unsigned subtraction below would wrap on a line that is too short.
        ASSERT_GE(first.size(), strlen(c.ending));
        EXPECT_EQ(c.ending, first.substr(first.size() - strlen(c.ending)));
    }
}

TEST_F(NagiosOutput, CriticalWhenNoServerHasAnOperatorAndCutListsSaySo) {
    NagiosThresholds thresholds;
    SetDefaultThresholds(&thresholds, 4);
    // The three operators stay in the record, yet the result decides: now 4 servers count as
    // without one, which is past the default critical range of 0..3.
    records[0].result = kResultConnectionLost;  // the operators seen so far are not an answer
    StringOutput out;
    EXPECT_EQ(kNagiosCritical, WriteNagiosCheck(scan, thresholds, &out));
    EXPECT_EQ(0u, out.text.find("OPSCAN CRITICAL - 0 of 4 servers see an operator in lobby\\x7cx | "));
    EXPECT_NE(std::string::npos, out.text.find(" connection_lost=1;;;0;4 "));
    EXPECT_NE(std::string::npos, out.text.find("\n127.0.0.1: connection_lost\n"));

    records[0].result = kResultOperator;
    // The second and third names are still in the array, so the count alone must limit what is
    // printed. The cut flag adds "and more".
    records[0].operatorCount = 1;
    records[0].operatorsCut = 1;
    char why[kWhySize] = "";
    // Up to 3 servers may lack an operator before the warning, and 4 or more are critical. With
    // the first server answering again there are 3, so the status is OK.
    ASSERT_TRUE(ReadNagiosRange("~:3", &thresholds.warning, why, sizeof why));
    ASSERT_TRUE(ReadNagiosRange("@4:", &thresholds.critical, why, sizeof why));
    // Emptied so that the searches below see the second report alone.
    out.text.clear();
    EXPECT_EQ(kNagiosOk, WriteNagiosCheck(scan, thresholds, &out));
    EXPECT_NE(std::string::npos, out.text.find(" without_operator=3;~:3;@4:;0;4 "));  // as given
    EXPECT_NE(std::string::npos, out.text.find("\n127.0.0.1: operator alice and more\n"));
}

}  // namespace
