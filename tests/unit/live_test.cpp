// The live view without a terminal: the model's ring and figures, the
// layout's columns at each width, and the scrolling rule.
#include <gtest/gtest.h>

#include <string>

#include "live/live_layout.h"
#include "live/live_model.h"
#include "live/live_view.h"

namespace {

// Feeds made-up visits to the live view's parts and checks what comes back, with no terminal or
// network. Visit builds one result, LiveModel::Add files it under a server's index, and the tests
// read the ring back as marks, as figures or as a composed row. A model must be started with its
// number of servers before anything is added. The layout tests share one static model, so their
// SetUp starts and fills it again for each test. Scrolling is plain arithmetic and needs no model.
LiveVisit Visit(LiveKind kind, int64_t answerUs, const char* text = "operator alice") {
    return {kind, kind != kLiveUnreachable, answerUs, text};
}

// Back counts from the newest round at 0, so the loop runs downwards to put the oldest mark on the
// left and the newest on the right. Asking for more cells than there are rounds gives leading
// spaces.
std::string Strip(const LiveModel& model, int server, int cells) {
    std::string strip;
    for (int back = cells - 1; back >= 0; --back) strip += LiveKindMark(model.Back(server, back));
    return strip;
}

TEST(LiveModel, TheRingKeepsTheLastRoundsNewestFirstAndForgetsOnReset) {
    static LiveModel model;  // large: kept out of the stack
    model.Start(1);
    model.Add(0, Visit(kLiveOperator, 100));
    model.Add(0, Visit(kLiveUnreachable, kLiveNoAnswer, "unreachable"));
    model.Add(0, Visit(kLiveTimeout, kLiveNoAnswer, "timeout"));
    EXPECT_EQ(" @x?", Strip(model, 0, 4));  // nothing before the first round
    EXPECT_EQ(kLiveTimeout, model.Latest(0));
    EXPECT_STREQ("timeout", model.Text(0));

    // Exactly one ring's worth of rounds pushes out the three added above. The last index is odd,
    // so the newest mark is an operator's.
    for (int i = 0; i < kLiveHistoryMax; ++i) model.Add(0, Visit(i % 2 ? kLiveOperator : kLiveNoOperator, 10));
    EXPECT_EQ(kLiveHistoryMax, model.Figures(0).kept);
    EXPECT_EQ(kLiveEmpty, model.Back(0, kLiveHistoryMax));  // the oldest rounds fell out
    EXPECT_EQ(".@.@", Strip(model, 0, 4));

    model.Reset();
    EXPECT_EQ("    ", Strip(model, 0, 4));
    EXPECT_EQ(0, model.Figures(0).kept);
    EXPECT_STREQ("operator alice", model.Text(0)) << "the latest result stays shown";
}

TEST(LiveModel, FiguresCoverTheRoundsKeptAndOnlyThoseWithAnAnswer) {
    static LiveModel model;
    model.Start(1);
    model.Add(0, Visit(kLiveOperator, 3000));
    model.Add(0, Visit(kLiveUnreachable, kLiveNoAnswer, "unreachable"));
    model.Add(0, Visit(kLiveOperator, 1000));
    model.Add(0, Visit(kLiveNoOperator, kLiveNoAnswer, "no_operator"));
    // The mean divides by the answers, not the rounds: (3000 + 1000) / 2 is 2000, while counting
    // the two missing answers as zero would give 1000. The last round was reached but gave no
    // answer time, hence 3 reached and 2 answers.
    LiveFigures f = model.Figures(0);
    EXPECT_EQ(4, f.kept);
    EXPECT_EQ(3, f.reached);
    EXPECT_EQ(2, f.withOperator);
    EXPECT_EQ(2, f.answers);
    EXPECT_EQ(kLiveNoAnswer, f.lastUs) << "the latest round had no answer";
    EXPECT_EQ(2000, f.averageUs);
    EXPECT_EQ(3000, f.worstUs);
}

TEST(LiveModel, PastItsSizeTheStripAndFiguresAreTheLatestRounds) {
    static LiveModel model;
    model.Start(1);
    // Going 44 past the size leaves the ring's write position in the middle, where a mistake in
    // the wrap would show.
    const int rounds = kLiveHistoryMax + 44;
    auto kind = [](int round) { return round % 3 == 0 ? kLiveOperator : kLiveNoOperator; };
    // The answer time is the round's own number, so the figures tell which rounds were kept.
    for (int round = 0; round < rounds; ++round) model.Add(0, Visit(kind(round), round));
    int operators = 0;
    for (int back = 0; back < kLiveHistoryMax; ++back) {
        SCOPED_TRACE(back);
        ASSERT_EQ(kind(rounds - 1 - back), model.Back(0, back));
        operators += kind(rounds - 1 - back) == kLiveOperator;
    }
    LiveFigures f = model.Figures(0);
    EXPECT_EQ(kLiveHistoryMax, f.kept);
    EXPECT_EQ(operators, f.withOperator);
    EXPECT_EQ(rounds - 1, f.lastUs);
    EXPECT_EQ(rounds - 1, f.worstUs);
    // The times kept are consecutive numbers, so their mean is that of the first and the last, in
    // whole microseconds. With 256 rounds kept of 300 they are 44 to 299, and 343 / 2 gives 171.
    EXPECT_EQ((rounds - kLiveHistoryMax + rounds - 1) / 2, f.averageUs) << "the mean of the rounds kept";
}

class LiveLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.Start(2);
        model.SetName(0, "127.0.0.1");
        model.SetName(1, "a-host-name-longer-than-the-name-column:6112");
        // With the round after the loop this makes 30, all reached and 29 with an operator: 29 /
        // 30 shows as 97%.
        for (int i = 0; i < 29; ++i) model.Add(0, Visit(kLiveOperator, 1234));
        model.Add(0, Visit(kLiveNoOperator, 1234, "no_operator"));
        model.Add(1, Visit(kLiveChannelProblem, 86400000000, "operator b\xc3\xa9la\x1b"));
    }
    // The columns are measured again for each width before the row is composed. The result stays
    // in `line` until the next call, so a test can look at its colours as well.
    std::string Row(int server, int width) {
        LiveColumns columns = MeasureLiveColumns(model, width);
        ComposeLiveRow(model, server, columns, width, &line);
        return std::string(line.text, static_cast<size_t>(line.length));
    }

    static LiveModel model;
    LiveLine line = {};
};
LiveModel LiveLayoutTest::model;

TEST_F(LiveLayoutTest, ARowShowsFiguresSharesAndTheStripNewestOnTheRight) {
    std::string row = Row(0, 160);
    ASSERT_EQ(160u, row.size());
    // The longer name sets the column for both rows: 44 characters and a gap of two make 46, which
    // is 9 for this address and 37 spaces.
    EXPECT_EQ(0u, row.find("127.0.0.1" + std::string(37, ' ') + "no_operator"));
    EXPECT_NE(std::string::npos, row.find("   1.2    1.2    1.2  100%  97%  ")) << row;
    EXPECT_EQ(std::string(29, '@') + ".", row.substr(row.size() - 30));
    EXPECT_EQ(kLiveNoOperator, line.colour[159]);
    EXPECT_EQ(kLiveOperator, line.colour[158]);
    EXPECT_EQ(' ', row[row.size() - 31]) << "no cell before the first round";
}

TEST_F(LiveLayoutTest, SharesSayAllOrNoneOnlyWhenEveryRoundWasSo) {
    model.Reset();
    model.Add(0, Visit(kLiveUnreachable, kLiveNoAnswer, "unreachable"));
    model.Add(0, Visit(kLiveOperator, 1000));
    for (int i = 2; i < kLiveHistoryMax; ++i) model.Add(0, Visit(kLiveNoOperator, 1000, "no_operator"));
    std::string row = Row(0, 120);
    // Plain rounding would turn 255 of 256 into 100% and 1 of 256 into 0%, hiding the one round
    // that differed.
    EXPECT_NE(std::string::npos, row.find("   99%   1%  ")) << "255 and 1 of 256 rounds: " << row;
}

TEST_F(LiveLayoutTest, TextFromTheServerIsShownAsAsciiAndEveryRowIsCutToTheWidth) {
    std::string row = Row(1, 120);
    EXPECT_EQ(0u, row.find("a-host-name-longer-than-the-name-column:6112  operator b\\xc3\\xa9la\\x1b")) << row;
    EXPECT_NE(std::string::npos, row.find("86400s 86400s 86400s")) << row;
    for (int width : {1, 20, 59, 60, 61}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(static_cast<size_t>(width), Row(1, width).size());
        EXPECT_EQ(static_cast<size_t>(width), Row(0, width).size());
    }
}

TEST(LiveView, ScrollingStaysWithinTheServers) {
    const struct {
        int first;
        LiveKey key;
        int expected;
    } kCases[] = {
        {0, kLiveKeyUp, 0},                                     // at the top already
        {0, kLiveKeyDown, 1},       {0, kLiveKeyPageDown, 21},  // a page of 22 rows keeps one in sight
        {21, kLiveKeyPageDown, 42},                             // the last page ends at the last server
        {42, kLiveKeyDown, 42},     {42, kLiveKeyPageUp, 21},  {30, kLiveKeyHome, 0},
        {0, kLiveKeyEnd, 42},       {50, kLiveNoKey, 42},  // a window grown taller pulls the rows back
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        // With 22 rows and 64 servers the first row can be at most 64 - 22 = 42.
        EXPECT_EQ(c.expected, LiveView::Scrolled(c.first, c.key, 22, 64));
    }
    EXPECT_EQ(0, LiveView::Scrolled(0, kLiveKeyEnd, 22, 9)) << "all rows fit";
}

}  // namespace
