/*
 * Builds a LiveLine from left to right. What is written goes through Append, which adds bytes and
 * their colours at the end, while the callers advance the column count themselves, because a UTF-8
 * character's bytes and its columns differ. Text, Right and Field leave the cursor where the next
 * call goes on. Append does not terminate the text: the destructor does, so the line is read once
 * its writer is gone.
 */
#include "live/live_line.h"

#include <stdio.h>
#include <string.h>

#include "live/live_text.h"

LiveLineWriter::LiveLineWriter(LiveLine* line, int width)
    : line_(line), width_(width < kLiveColumnsMax ? width : kLiveColumnsMax) {
    line_->length = 0;
    line_->columns = 0;
    line_->text[0] = '\0';
}

void LiveLineWriter::Append(const char* bytes, int length, LiveKind colour) {
    memcpy(line_->text + line_->length, bytes, static_cast<size_t>(length));
    // One memset serves because LiveKind is a single byte wide.
    memset(line_->colour + line_->length, colour, static_cast<size_t>(length));
    line_->length += length;
}

void LiveLineWriter::Text(const char* text, LiveKind colour, int end) {
    if (end > width_) end = width_;
    LiveUnits units(text);
    LiveUnit unit;
    while (units.Next(&unit)) {
        // An escaped unit grows to four characters a byte, so three bytes need twelve. Room is
        // checked before anything is written, so a unit is never split.
        int bytes = unit.escaped ? 4 * unit.length : unit.length;
        if (line_->columns + unit.columns > end || line_->length + bytes > kLiveLineBytesMax) return;
        line_->columns += unit.columns;
        if (!unit.escaped) {
            Append(unit.bytes, unit.length, colour);
            continue;
        }
        for (int i = 0; i < unit.length; ++i) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(unit.bytes[i]));
            Append(escape, 4, colour);
        }
    }
}

void LiveLineWriter::Field(const char* text, int columns, LiveKind colour) {
    int end = line_->columns + columns;
    int total = LiveTextColumns(text);
    if (total <= columns) {
        Text(text, colour, end);
    } else if (columns > 0) {
        // A text of 20 columns in a field of 10 gives 4 columns of head, the mark, then up to 5 of
        // tail. The tail's budget is taken after the first two are written, so what a wide
        // character left unused goes to the tail.
        Text(text, colour, line_->columns + (columns - 1) / 2);  // the shorter half before the mark
        Text(LiveCutMark(), colour, end);
        Text(LiveTextTail(text, total, end - line_->columns), colour, end);
    }
    // Fills the column a wide character could not use, so the next field starts in its place.
    Pad(end);
}

void LiveLineWriter::Right(const char* text, int columns) {
    int length = static_cast<int>(strlen(text));
    Pad(line_->columns + (columns > length ? columns - length : 0));
    Text(text, kLiveEmpty);
}

void LiveLineWriter::Pad(int toColumn) {
    while (line_->columns < toColumn && line_->columns < width_) Put(' ', kLiveEmpty);
}

void LiveLineWriter::Put(char c, LiveKind colour) {
    if (line_->columns >= width_ || line_->length >= kLiveLineBytesMax) return;
    Append(&c, 1, colour);
    ++line_->columns;
}
