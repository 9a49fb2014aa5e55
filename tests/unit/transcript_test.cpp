// A visit's transcript: the head kept in order, the latest in a ring, what
// fell between counted; the password masked wherever it shows; a block's text.
#include <gtest/gtest.h>

#include <string>

#include "report/transcript_text.h"
#include "text/fixed_text.h"
#include "visit/transcript.h"

namespace {

std::string Text(const Transcript& transcript) {
    FixedText<kTranscriptTextSize> out;
    WriteTranscript("127.0.0.1:6112", "lobby", transcript, &out);
    return std::string(out.Text(), out.Length());
}

TEST(Transcript, KeepsTheHeadAndTheLatestAndCountsWhatFellBetween) {
    static Transcript transcript;  // static: as big as a visit's, too big for a test's stack to spare
    transcript.Begin("");
    transcript.Step("connect");
    const int kLines = 1000;
    for (int n = 0; n < kLines; ++n) transcript.Received(("1001 member u" + std::to_string(n) + " 0006").c_str());
    transcript.Settle(kResultNoOperator, "closed by the server after 1000 lines");
    ASSERT_EQ(transcript.Count(), kTranscriptEntries);
    EXPECT_STREQ(transcript.Entry(0).text, "connect");
    EXPECT_STREQ(transcript.Entry(kTranscriptHead - 1).text, "1001 member u46 0006");
    const int ring = kTranscriptEntries - kTranscriptHead;
    for (int i = 0; i < ring; ++i) {  // the latest, oldest first
        std::string wanted = "1001 member u" + std::to_string(kLines - ring + i) + " 0006";
        EXPECT_EQ(transcript.Entry(kTranscriptHead + i).text, wanted) << i;
    }
    EXPECT_EQ(transcript.OmittedLines(), 1 + kLines - kTranscriptEntries);
    EXPECT_EQ(transcript.OmittedSteps(), 0);
    EXPECT_EQ(transcript.Lines(), kLines);
    std::string text = Text(transcript);
    EXPECT_NE(text.find("\n              \xE2\x80\xA6 937 more lines\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ms  result no_operator: closed by the server after 1000 lines\n\n"), std::string::npos);
    EXPECT_EQ(text.find("trace of 127.0.0.1:6112, channel lobby\n"), 0u);
}

TEST(Transcript, ABeginForgetsTheVisitBefore) {
    static Transcript transcript;
    transcript.Begin("");
    for (int n = 0; n < 3 * kTranscriptEntries; ++n) transcript.Step("step");
    transcript.Begin("");
    transcript.Received("1001 member a 0012\r");
    EXPECT_EQ(transcript.Count(), 1);
    EXPECT_EQ(transcript.OmittedSteps(), 0);
    EXPECT_STREQ(transcript.LastLine(), "1001 member a 0012");  // the CR ended the line: not part of it
}

TEST(Transcript, MasksThePasswordAndEscapesControlBytes) {
    struct Case {
        const char* secret;
        const char* text;
        const char* kept;
    };
    const Case kCases[] = {
        {"pw", "1003 your pw, pw again", "1003 your ********, ******** again"},
        {"pw", "1003 p w", "1003 p w"},
        {"", "1003 no password", "1003 no password"},
        {"s\x1b", "1003 s\x1b and \x1b[2J", "1003 ******** and \\x1b[2J"},  // masked before it is escaped
    };
    static Transcript transcript;
    for (const Case& c : kCases) {
        transcript.Begin(c.secret);
        transcript.Received(c.text);
        EXPECT_STREQ(transcript.Entry(0).text, c.kept) << c.text;
    }
}

TEST(Transcript, ALongLineIsCutAtTheWidthAndAMaskAtTheEdgeNeverShowsThePassword) {
    static Transcript transcript;
    std::string line = "1003 " + std::string(kTranscriptWidth - 10, 'x') + "hunter2hunter2";
    transcript.Begin("hunter2");
    transcript.Received(line.c_str());
    std::string kept = transcript.Entry(0).text;
    EXPECT_EQ(kept.size(), static_cast<size_t>(kTranscriptWidth - 1));
    EXPECT_EQ(kept.find("hunt"), std::string::npos);
}

}  // namespace
