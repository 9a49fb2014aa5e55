// LineBuilder at the edge of its buffer: a piece goes in whole only when
// its closing NUL fits too, and never a byte past the end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "report/line_builder.h"

namespace {

const char kGuard = '#';

TEST(LineBuilder, APieceThatWouldLeaveNoRoomForTheNulIsCutAndNothingPassesTheEnd) {
    const struct {
        const char* what;
        size_t capacity;
        std::vector<std::string> pieces;
        std::string text;
        int cut;
    } cases[] = {
        {"a piece that exactly fills the buffer", 4, {"abcd"}, "", 1},
        {"one byte short of it fits", 4, {"abc"}, "abc", 0},
        {"the last piece exactly fills what is left", 4, {"ab", "cd"}, "ab", 1},
        {"a later short piece still fits", 4, {"ab", "cde", "c"}, "abc", 1},
        {"an empty piece in a full buffer", 4, {"abc", ""}, "abc", 0},
        {"a buffer of one byte holds only the NUL", 1, {"a"}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> storage(c.capacity + 1, kGuard);  // the byte after the buffer is the guard
        LineBuilder line(storage.data(), c.capacity);
        for (const std::string& piece : c.pieces) line.Append(piece.data(), piece.size());
        EXPECT_EQ(c.text, std::string(line.Text()));
        EXPECT_EQ(c.text.size(), line.Length());
        EXPECT_EQ(c.cut, line.Cut());
        EXPECT_EQ(kGuard, storage[c.capacity]);
    }
}

}  // namespace
