// The live view's layout at a given width: cuts that keep whole units and
// both ends, columns that take what they hold, and the header's parts
// dropped whole. Characters beyond ASCII are measured by a stand-in for
// the terminal's widths, so that the cases hold under any locale.
#include <gtest/gtest.h>

#include <string>

#include "live/live_layout.h"
#include "live/live_line.h"
#include "live/live_text.h"
#include "text/utf8.h"

namespace {

// CJK ideographs are wide, combining accents join the character before.
int StandInColumns(unsigned codePoint) {
    if (codePoint >= 0x4E00 && codePoint <= 0x9FFF) return 2;
    return codePoint >= 0x0300 && codePoint <= 0x036F ? 0 : 1;
}

class LiveLayoutCase : public ::testing::Test {
protected:
    void TearDown() override { LiveTextShowCharacters(nullptr); }

    static void Show(int characters) { LiveTextShowCharacters(characters ? StandInColumns : nullptr); }

    std::string Field(const char* text, int columns) {
        {
            LiveLineWriter out(&line, 200);
            out.Field(text, columns, kLiveEmpty);
            EXPECT_EQ(columns, out.Columns()) << text;
        }
        return std::string(line.text, static_cast<size_t>(line.length));
    }

    static LiveModel model;  // large: kept out of the stack
    LiveLine line = {};
};
LiveModel LiveLayoutCase::model;

TEST_F(LiveLayoutCase, ACutKeepsBothEndsAndWholeUnits) {
    const struct {
        int characters;  // the terminal shows characters beyond ASCII
        const char* text;
        int columns;
        const char* shown;
    } kCases[] = {
        {0, "short", 8, "short   "},
        {0, "chat.lobby.region-eu-west-1", 15, "chat.lo~-west-1"},  // the end that tells them apart stays
        {1, "chat.lobby.region-eu-west-1", 15, "chat.lo\u2026-west-1"},
        {1, "operator ev\\x1b[31m", 13, "operat\u2026[31m  "},      // never half an escape
        {0, "b\xc3\xa9la", 12, "b\\xc3\\xa9la "},                   // no characters: their bytes' escapes
        {0, "b\xc3\xa9la", 6, "b~la  "},                            // ... cut whole
        {1, "\u4e2d\u6587\u5b57\u5e55", 6, "\u4e2d\u2026\u5e55 "},  // never half a wide character
        {1, "e\u0301abc", 3, "e\u0301\u2026c"},                     // a combining mark stays with its base
        {1, "abe\u0301c", 3, "a\u2026c"},                           // ... and goes with it
        {1, "\u0301x", 10, "\\xcc\\x81x "},                         // nothing to join: escaped
        {1, "a\xff-\xc2\x9b", 15, "a\\xff-\\xc2\\x9b "},            // invalid UTF-8, a C1 control
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        Show(c.characters);
        EXPECT_EQ(c.shown, Field(c.text, c.columns));
    }
}

TEST_F(LiveLayoutCase, ATextTooLongToKeepKeepsItsStartAndItsEndInWholeCharacters) {
    Show(1);
    std::string text = "operators";
    for (int i = 0; i < 100; ++i) text += " \xc3\xa9t\xc3\xa9";
    text += " (101 users)";
    char kept[64];
    LiveTextCopy(kept, sizeof kept, text.c_str());
    std::string copy(kept);
    EXPECT_EQ(0u, copy.find("operators ")) << copy;
    EXPECT_EQ(copy.size() - 12, copy.find(" (101 users)")) << copy;
    EXPECT_NE(std::string::npos, copy.find("\u2026"));
    for (const char* at = kept; *at != '\0';) {
        unsigned codePoint = 0;
        int length = ReadUtf8(reinterpret_cast<const unsigned char*>(at), &codePoint);
        ASSERT_GT(length, 0) << "cut inside a character at " << (at - kept);
        at += length;
    }
}

TEST_F(LiveLayoutCase, TheServerAndTheResultTakeWhatTheyHoldAndTheStripTheRest) {
    Show(1);
    model.Start(3);
    for (int i = 0; i < 3; ++i) {
        std::string name = "chat.lobby.region-eu-west-" + std::to_string(i + 1);
        model.SetName(i, name.c_str());
        model.Add(i, {kLiveOperator, 1, 100, "operator alice"});
    }
    const struct {
        int width;
        LiveColumns expected;
    } kCases[] = {
        {120, {27, 14, 42}},  // all they hold, and the strip the rest
        {80, {19, 14, 10}},   // the strip keeps 10 cells; the server gives what the result does not need
        {60, {12, 12, 0}},    // too narrow for the strip: the two share 24 columns
        {kLiveColumnsMax, {27, 14, kLiveHistoryMax}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width);
        LiveColumns columns = MeasureLiveColumns(model, c.width);
        EXPECT_EQ(c.expected.name, columns.name);
        EXPECT_EQ(c.expected.text, columns.text);
        EXPECT_EQ(c.expected.strip, columns.strip);
    }
    LiveColumns columns = MeasureLiveColumns(model, 80);
    ComposeLiveRow(model, 2, columns, 80, &line);
    EXPECT_EQ(0u, std::string(line.text).find("chat.lobb\u2026eu-west-3  operator alice  ")) << line.text;
}

TEST_F(LiveLayoutCase, TheHeaderDropsItsLeastImportantPartsWhole) {
    LiveHeader header = {"lobby", 12, 5000, 36997000, 0, 0, 22, 0, {3, 40, 2}};  // round 12 began at 10:16:37Z
    LiveHeader paused = header;
    paused.paused = 1;
    LiveHeader noKeys = header;
    noKeys.noKeys = 1;
    const struct {
        const LiveHeader* header;
        int width;
        const char* shown;
    } kCases[] = {
        {&header, 160,
         "lobby  round 12  every 5 s  last 10:16:37Z  q quit  r reset  p pause  ^L repaint  3 op, 40 reached, 2 down  "
         "rows 1-22 of 64"},
        {&header, 120,
         "lobby  round 12  last 10:16:37Z  q quit  r reset  p pause  ^L repaint  3 op, 40 reached, 2 down  rows 1-22 "
         "of 64"},
        {&header, 80, "lobby  round 12  last 10:16:37Z  q quit  r reset  p pause  rows 1-22 of 64"},
        {&header, 40, "lobby  round 12  q quit  rows 1-22 of 64"},
        {&header, 20, "lobby"},
        {&header, 3, "l~y"},  // the channel alone is cut
        {&paused, 120,
         "lobby  round 12  last 10:16:37Z  PAUSED: p resumes  q quit  r reset  ^L repaint  rows 1-22 of 64"},
        {&paused, 50, "lobby  PAUSED: p resumes  q quit  rows 1-22 of 64"},
        {&noKeys, 120, "lobby  round 12  every 5 s  last 10:16:37Z  3 op, 40 reached, 2 down  rows 1-22 of 64"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width);
        ComposeLiveHeader(*c.header, 64, c.width, &line);
        EXPECT_EQ(c.shown, std::string(line.text));
        EXPECT_LE(line.columns, c.width);
    }
}

}  // namespace
