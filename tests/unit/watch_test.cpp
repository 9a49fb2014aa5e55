// The parts of a watch that need no network: its schedule, what counts as a
// change, the lines and the summary it writes, and the JSON it adds.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/watch_schedule.h"
#include "report/json_line.h"
#include "report/watch_change.h"
#include "report/watch_lines.h"
#include "report/watch_stats.h"
#include "text/bounded_text.h"

namespace {

// Shared start time of the records that Visit builds, so the expected lines below can spell the
// time out. The tests pass their times in as plain numbers and read no clock, so a result depends
// only on the records and times given.
const int64_t kSomeMorningMs = 1797928882000;  // 2026-12-22T08:41:22Z

// Builds a record as a finished visit would leave it, with defaults the expected texts rely on.
// The user count is the named operators plus two, so alice and bob give "(4 users)", and flags
// 0x12 appear in the JSON as 18. A test that needs other values changes the returned record.
VisitRecord Visit(VisitResult result, const std::vector<std::string>& operators = {}, int64_t answerUs = kNoDuration) {
    VisitRecord visit = {};
    visit.result = result;
    for (const std::string& name : operators) {
        OperatorSeen& seen = visit.operators[visit.operatorCount++];
        CopyText(seen.user, sizeof seen.user, name.c_str());
        seen.flags = 0x12;
    }
    visit.users = visit.operatorCount + 2;
    visit.wholeList = 1;
    visit.startedUnixMs = kSomeMorningMs;
    // A visit that timed out or found a full channel still has a connect time. The summary test
    // counts such a timeout as reached and an unreachable server as not reached.
    visit.connectUs = result == kResultUnreachable ? kNoDuration : 150;  // the rest connected
    visit.answerUs = answerUs;
    return visit;
}

// Gathers what is written into one string and counts the calls, so a test can check both the text
// and how it was divided into writes.
class TextOutput : public Output {
public:
    void Write(const char* bytes, size_t count) override {
        text.append(bytes, count);
        ++writes;
    }
    std::string text;
    int writes = 0;
};

// The grid is the first start plus whole periods: 1000, 6000, 11000, 16000 and so on. A due time
// at or before the end of the round means that the next round begins at once.
TEST(WatchSchedule, KeepsToTheGridAndSkipsWhatALateRoundMissed) {
    const struct {
        const char* what;
        std::vector<uint64_t> ends;  // when each round ends, from round 1's start at 1000
        std::vector<uint64_t> due;   // when the next round is due after each
    } cases[] = {
        {"quick rounds: every 5 s from the first start, whatever each took", {1100, 6900, 11004}, {6000, 11000, 16000}},
        {"a round ending on the due time is followed at once", {6000}, {6000}},
        {"a late round: the next at once, the due times it ran past skipped, not made up",
         {17500, 17600},
         {16000, 21000}},
        {"just late: the next at once, then on the grid again", {6001, 6100}, {6000, 11000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchSchedule schedule;
        schedule.Start(1000, 5000);
        std::vector<uint64_t> due;
        // NextDue moves the schedule on, so it is called once for each round, in order. With a
        // round ending at 17500, the points 6000 and 11000 are dropped and 16000, the latest one
        // passed, is returned; the next call, at 17600, gives 21000 and not a second round at
        // once.
        for (uint64_t end : c.ends) due.push_back(schedule.NextDue(end));
        EXPECT_EQ(c.due, due);
    }
}

TEST(WatchChange, IsTheResultOrTheSetOfOperatorNames) {
    // Differs from the plain alice visit in flags, user count and answer time, the fields that
    // must not count as a change.
    VisitRecord flagsOnly = Visit(kResultOperator, {"alice"});
    flagsOnly.operators[0].flags = 0x02;
    flagsOnly.users = 40;
    flagsOnly.answerUs = 900;
    const struct {
        const char* what;
        VisitRecord was, now;
        int changed;
    } cases[] = {
        {"the same", Visit(kResultOperator, {"alice"}), Visit(kResultOperator, {"alice"}), 0},
        {"flags, users and timings are no change", Visit(kResultOperator, {"alice"}), flagsOnly, 0},
        {"another operator", Visit(kResultOperator, {"alice"}), Visit(kResultOperator, {"bob"}), 1},
        {"the operator left", Visit(kResultOperator, {"alice"}), Visit(kResultNoOperator), 1},
        {"another failure", Visit(kResultTimeout), Visit(kResultUnreachable), 1},
        {"the same set in another order", Visit(kResultOperator, {"alice", "bob"}),
         Visit(kResultOperator, {"bob", "alice"}), 0},
        {"one more operator", Visit(kResultOperator, {"alice"}), Visit(kResultOperator, {"alice", "bob"}), 1},
        {"one fewer", Visit(kResultOperator, {"alice", "bob"}), Visit(kResultOperator, {"bob"}), 1},
        {"a name repeated is the same set", Visit(kResultOperator, {"alice", "alice"}),
         Visit(kResultOperator, {"alice"}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.changed, VisitChanged(c.was, c.now));
        // The swapped call catches a comparison that looks one way only. Going from alice to alice
        // and bob, a check that each earlier name is still there would find alice and miss bob.
        // Comparing the counts instead would fail on the repeated name, where two entries and one
        // entry are the same set.
        EXPECT_EQ(c.changed, VisitChanged(c.now, c.was));
    }
}

TEST(WatchLines, NameTheTimeTheServerTheResultAndWhatItWas) {
    // The name holds a raw escape byte, which would start a clear-screen sequence on a terminal.
    // The line must show it as the four characters \x1b, in the "was" part as well.
    VisitRecord hostile = Visit(kResultOperator, {"\x1b[2Jeve"});
    VisitRecord later = Visit(kResultNoOperator);
    // 08:41:22 plus 59.999 s is 08:42:21.999, which prints as 08:42:21; rounding would give
    // 08:42:22.
    later.startedUnixMs = kSomeMorningMs + 59999;  // cut to the second, never rounded up
    // A comma separates the names when every operator is listed, so one inside a name is written
    // as \x2c to keep b,c from reading as two operators.
    VisitRecord alone = Visit(kResultOperator, {"b,c"});
    alone.users = 1;
    VisitRecord cutShort = Visit(kResultOperator, {"alice"});
    cutShort.wholeList = 0;
    const struct {
        const char* what;
        VisitRecord now;
        const VisitRecord* was;
        int all;
        std::string line;
    } cases[] = {
        {"an operator", Visit(kResultOperator, {"alice", "bob"}), nullptr, 0,
         "2026-12-22T08:41:22Z 127.0.0.1:7000 operator alice\n"},
        {"every operator and the users", Visit(kResultOperator, {"alice", "bob"}), nullptr, 1,
         "2026-12-22T08:41:22Z 127.0.0.1:7000 operator alice,bob (4 users)\n"},
        {"one user, and a comma in a name", alone, nullptr, 1,
         "2026-12-22T08:41:22Z 127.0.0.1:7000 operator b\\x2cc (1 user)\n"},
        {"no count of a list not read to its end", cutShort, nullptr, 1,
         "2026-12-22T08:41:22Z 127.0.0.1:7000 operator alice\n"},
        {"no detail for a failure", Visit(kResultChannelFull), nullptr, 1,
         "2026-12-22T08:41:22Z 127.0.0.1:7000 channel_full\n"},
        {"a change", later, &hostile, 0,
         "2026-12-22T08:42:21Z 127.0.0.1:7000 no_operator (was operator \\x1b[2Jeve)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char line[kChangeLineSize];
        // A null earlier visit leaves out the "(was ...)" part. The last argument asks for every
        // operator and the user count; without it only the first operator is named.
        size_t length = FormatChangeLine(line, sizeof line, "127.0.0.1:7000", c.now, c.was, c.all);
        // The string is cut at the returned length, so a wrong length fails here even when the
        // buffer holds the right text.
        EXPECT_EQ(c.line, std::string(line, length));
    }
}

// Fills each variable part to its limit to show that kChangeLineSize holds the worst case. If a
// field, the operator limit or the escaping grows, the size has to grow with it.
TEST(WatchLines, TheLongestLineFitsWhole) {
    VisitRecord full = Visit(kResultOperator);
    for (int i = 0; i < kOperatorsMax; ++i) {
        // Byte 1 is unprintable and becomes \x01, four characters for one, the widest form a name
        // byte takes in these tests.
        memset(full.operators[i].user, '\x01', kTextFieldSize - 1);
        full.operators[i].user[kTextFieldSize - 1] = '\0';
    }
    full.operatorCount = kOperatorsMax;
    full.users = 2147483647;
    std::string server(kServerFieldSize - 1, 'h');
    std::vector<char> line(kChangeLineSize);
    // The same record serves as the visit and as the earlier one, so the names appear twice. The
    // formatter does not ask whether anything changed; it writes the earlier visit whenever one is
    // given.
    size_t length = FormatChangeLine(line.data(), line.size(), server.c_str(), full, &full, 1);
    std::string text(line.data(), length);
    // Each escaped byte adds one "x" and nothing else in the line has one, the server name being
    // all "h". The count therefore proves that no name was cut in either half.
    EXPECT_EQ(2u * kOperatorsMax * (kTextFieldSize - 1),
              static_cast<size_t>(std::count(text.begin(), text.end(), 'x')));
    // These are the last 21 characters. The first bracket closes the user count and the second
    // closes the "was" part, so the end of the line was not cut off.
    EXPECT_EQ(" (2147483647 users))\n", text.substr(text.size() - 21));
}

ServerList ThreeServers() {
    // Static because the returned list only points at the entries, which must outlive the call.
    // Each call fills the same three entries again, so lists from two calls share them; the count
    // belongs to each copy.
    static ServerEntry entries[3];
    ServerList servers = {entries, 0};
    const char* names[] = {"127.0.0.1", "chat.example.invalid:7000", "127.0.0.3"};
    for (int i = 0; i < 3; ++i) CopyText(servers.entries[i].text, sizeof servers.entries[i].text, names[i]);
    servers.count = 3;
    return servers;
}

TEST(WatchSummary, CountsRunsAndAnswerTimesInAlignedRows) {
    static WatchStats stats;  // large: 64 servers and their previous visits
    // Static storage keeps its contents if the test runs again in the same process, so the counts
    // are cleared first.
    stats.Reset();
    // Rounds 10 s apart from 5000: server 0 loses its operator in rounds 2 and 3
    // and has it again in round 4; server 1 loses it for good in round 3;
    // server 2 is never reached.
    const VisitResult results[3][4] = {
        {kResultOperator, kResultNoOperator, kResultTimeout, kResultOperator},
        {kResultOperator, kResultOperator, kResultUnreachable, kResultUnreachable},
        {kResultUnreachable, kResultUnreachable, kResultUnreachable, kResultUnreachable},
    };
    // Answer times of server 0 in microseconds. The round without one is left out of the average:
    // (1200 + 300 + 25049) / 3 is about 8850, shown as 8.8 ms, where dividing by four rounds would
    // give 6.6.
    const int64_t answers[4] = {1200, kNoDuration, 300, 25049};
    for (int round = 0; round < 4; ++round) {
        for (int server = 0; server < 3; ++server) {
            VisitResult result = results[server][round];
            VisitRecord visit = Visit(
                result, result == kResultOperator ? std::vector<std::string>{"alice"} : std::vector<std::string>{},
                server == 0 ? answers[round] : kNoDuration);
            stats.Add(server, visit, 5000 + 10000 * static_cast<uint64_t>(round));
            // Once a visit is added, Previous returns that same visit. Code that compares a new
            // visit with the one before must do so before calling Add.
            ASSERT_NE(nullptr, stats.Previous(server));
            EXPECT_EQ(result, stats.Previous(server)->result);
        }
    }
    EXPECT_EQ(2u, stats.Of(1).byResult[kResultUnreachable]);
    EXPECT_EQ(2u, stats.Of(1).byResult[kResultOperator]);
    EXPECT_EQ(1u, stats.Of(0).byResult[kResultTimeout]);
    TextOutput out;
    // The last argument is the end of the watch, which closes runs still open. Server 0 is without
    // an operator from 15000 to 35000, 20.0 s; server 1 from 25000 to the end at 42500, 17.5 s;
    // server 2 from 5000 to the end, 37.5 s.
    WriteWatchSummary(&out, ThreeServers(), stats, 42500);
    EXPECT_EQ(
        "\n"
        "server                     rounds   reached  with operator  longest without (s)  answer_ms min/avg/max\n"
        "127.0.0.1                       4  4 100.0%       2  50.0%                 20.0           0.3/8.8/25.0\n"
        "chat.example.invalid:7000       4  2  50.0%       2  50.0%                 17.5                      -\n"
        "127.0.0.3                       4  0   0.0%       0   0.0%                 37.5                      -\n",
        out.text);
    EXPECT_EQ(5, out.writes);  // the blank line, and each row in one write
}

TEST(WatchSummary, TheLongestRunWithoutAnOperatorIsTheLongestNotTheLatest) {
    static WatchStats stats;
    stats.Reset();
    // Rounds 1 s apart: none from 0 to 3000 (3 s), none again from 4000 to 5000 (1 s), then an operator to the end.
    const VisitResult results[] = {kResultNoOperator, kResultTimeout,  kResultNoOperator, kResultOperator,
                                   kResultNoOperator, kResultOperator, kResultOperator};
    uint64_t startMs = 0;
    for (VisitResult result : results) {
        stats.Add(
            0,
            Visit(result, result == kResultOperator ? std::vector<std::string>{"alice"} : std::vector<std::string>{}),
            startMs);
        startMs += 1000;
    }
    // The timeout at 1000 does not break the first run, which lasts until the operator is seen at
    // 3000. The last visit has an operator, so no run is open and both end times give the same
    // answer.
    EXPECT_EQ(3000u, stats.LongestRunMs(0, startMs));
    EXPECT_EQ(3000u, stats.LongestRunMs(0, 5500)) << "the open run counts only when it is the longer";
}

TEST(WatchSummary, PercentagesOfAllAndNoneAreExact) {
    static WatchStats stats;
    stats.Reset();
    for (int round = 0; round < 2000; ++round) {
        // The timed-out visit carries a name too, so the expected 1999 shows that the result
        // decides whether a visit had an operator, not the list of names.
        stats.Add(0, Visit(round == 0 ? kResultTimeout : kResultOperator, {"alice"}), 0);
    }
    ServerList servers = ThreeServers();
    // Only server 0 was given visits, so the summary is limited to its row.
    servers.count = 1;
    TextOutput out;
    WriteWatchSummary(&out, servers, stats, 0);
    EXPECT_NE(std::string::npos, out.text.find("2000 100.0%    1999  99.9%")) << out.text;  // 99.95 is not all
}

TEST(WatchJson, EndsTheLineWithTheRoundAndThePreviousVisit) {
    ServerEntry entry = {};
    CopyText(entry.text, sizeof entry.text, "s");
    CopyText(entry.host, sizeof entry.host, "s");
    entry.port = 6112;
    entry.address.family = 4;  // an address entry's line: no family field after the watch's
    VisitRecord now = Visit(kResultTimeout);
    std::vector<char> line(kJsonLineSize);
    // The line without watch fields, the base for each case. The formatter fills the buffer before
    // the string is built from it, since arguments are evaluated before the constructor runs.
    std::string base(line.data(), FormatJsonLine(line.data(), line.size(), entry, "lobby", now, nullptr));
    VisitRecord was = Visit(kResultOperator, {"al\"ice", "bob"});
    const struct {
        const char* what;
        const VisitRecord* previous;
        int all;
        std::string added;
    } cases[] = {
        {"round 1", nullptr, 0, ",\"round\":1"},
        {"a later round", &was, 0,
         ",\"round\":1,\"previous\":{\"result\":\"operator\",\"user\":\"al\\\"ice\",\"flags\":18}"},
        {"with every operator", &was, 1,
         ",\"round\":1,\"previous\":{\"result\":\"operator\",\"user\":\"al\\\"ice\",\"flags\":18,\"operators\":[{"
         "\"user\":\"al\\\"ice\",\"flags\":18},{\"user\":\"bob\",\"flags\":18}],\"users\":4,\"whole_list\":true}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The round number is written as given, whether or not there is an earlier visit, so all
        // three cases can use 1.
        JsonWatchFields fields = {1, c.previous, c.all};
        size_t length = FormatJsonLine(line.data(), line.size(), entry, "lobby", now, &fields);
        // Dropping the closing brace and newline from the base and adding them after the new
        // fields shows that a watch only appends: the ordinary fields stay as they were, in the
        // same order.
        EXPECT_EQ(base.substr(0, base.size() - 2) + c.added + "}\n", std::string(line.data(), length));
    }
}

}  // namespace
