// Framing of the received stream, fed in chosen cuts without a socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/line_framer.h"

namespace {

// Feeds the chunks in order, draining whole lines after each, as the
// receive loop does, and counts the over-long lines the framer dropped.
std::vector<std::string> Frame(const std::vector<std::string>& chunks, int* drops = nullptr) {
    LineFramer framer;
    std::vector<std::string> lines;
    int dropCount = 0;
    for (const std::string& chunk : chunks) {
        size_t fed = 0;
        while (fed < chunk.size()) {
            int space = 0;
            int dropped = 0;
            char* into = framer.ReadSpace(&space, &dropped);
            dropCount += dropped;
            EXPECT_GT(space, 0);
            size_t count = std::min(chunk.size() - fed, static_cast<size_t>(space));
            std::copy_n(chunk.data() + fed, count, into);
            framer.Received(static_cast<int>(count));
            fed += count;
            for (char* line; (line = framer.NextLine()) != nullptr;) lines.push_back(line);
        }
    }
    if (drops != nullptr) *drops = dropCount;
    return lines;
}

typedef std::vector<std::string> Lines;

TEST(LineFramer, CutsLinesAtLfWhateverTheReads) {
    EXPECT_EQ((Lines{"1001 a", "1002 b"}), Frame({"1001 a\n1002 b\n"}));
    EXPECT_EQ((Lines{"1001 split"}), Frame({"1001 sp", "lit", "\n"}));
    EXPECT_EQ((Lines{"1001 a\r"}), Frame({"1001 a\r\n"}));                    // CR stays
    EXPECT_EQ((Lines{"", "x"}), Frame({"\nx\n"}));                            // empty line is a line
    EXPECT_EQ((Lines{"1001 partial"}), Frame({"1001 partial\n1002 never"}));  // no LF, never given
}

TEST(LineFramer, NulInsideALineEndsTheTextButNotTheLine) {
    Lines lines = Frame({std::string("1001 al\0ice 12\n1002 next\n", 25)});
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("1001 al", lines[0]);
    EXPECT_EQ("1002 next", lines[1]);
}

TEST(LineFramer, CompactsSoLongStreamsKeepFlowing) {
    // 1000 lines of 37 bytes cross the buffer's end many times, in odd cuts.
    std::string stream;
    for (int i = 0; i < 1000; ++i) stream += "1002 USER name" + std::to_string(100000 + i) + " 0 \"text\"\n";
    std::vector<std::string> chunks;
    for (size_t at = 0; at < stream.size(); at += 333) chunks.push_back(stream.substr(at, 333));
    Lines lines = Frame(chunks);
    ASSERT_EQ(1000u, lines.size());
    EXPECT_EQ("1002 USER name100999 0 \"text\"", lines.back());
}

TEST(LineFramer, BufferSizedLinesPassAndLongerOnesAreDropped) {
    std::string fits(kReceiveBufferSize - 1, 'f');
    EXPECT_EQ((Lines{fits, "1001 after"}), Frame({fits + "\n1001 after\n"}));
    EXPECT_EQ((Lines{fits, "1001 after"}), Frame({fits, "\n1001 after\n"}));  // a full-but-one buffer waits for its LF

    int drops = 0;
    std::string tooLong(kReceiveBufferSize, 'x');
    Lines lines = Frame({"1002 before\n", tooLong, std::string(5000, 'y'), "zz\n1001 after\n"}, &drops);
    EXPECT_EQ((Lines{"1002 before", "1001 after"}), lines);
    EXPECT_EQ(1, drops);

    // The LF that ends a dropped line may arrive in the same read as the next line.
    lines = Frame({tooLong, "tail\n1003 next\n"}, &drops);
    EXPECT_EQ((Lines{"1003 next"}), lines);
}

}  // namespace
