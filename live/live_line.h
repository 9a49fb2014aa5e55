// A line of the live view as the screen draws it, and what writes one,
// column by column, never past its width: text in whole units
// (live/live_text.h), fields cut in the middle, figures aligned right.
#ifndef LIVE_LIVE_LINE_H
#define LIVE_LIVE_LINE_H

#include "live/live_model.h"

enum {
    kLiveColumnsMax = 512,                   // wider windows show this much
    kLiveLineBytesMax = 8 * kLiveColumnsMax  // a character and what joins it, or an escape, in each column
};

struct LiveLine {
    char text[kLiveLineBytesMax + 1];    // UTF-8 as the terminal shows it, NUL-terminated
    LiveKind colour[kLiveLineBytesMax];  // per byte of text; kLiveEmpty: the terminal's own
    int length;                          // bytes of text
    int columns;                         // on the screen
};

class LiveLineWriter {
public:
    LiveLineWriter(LiveLine* line, int width);
    ~LiveLineWriter() { line_->text[line_->length] = '\0'; }

    int Columns() const { return line_->columns; }

    // The text's units up to column `end` (the width by default); the
    // first that does not fit ends it.
    void Text(const char* text, LiveKind colour, int end = kLiveColumnsMax);
    // The text left-aligned in exactly `columns`; a text wider is cut in
    // the middle, where the mark says so, so that its end stays.
    void Field(const char* text, int columns, LiveKind colour);
    // ASCII text aligned right in `columns`.
    void Right(const char* text, int columns);
    void Pad(int toColumn);
    void Put(char c, LiveKind colour);

private:
    void Append(const char* bytes, int length, LiveKind colour);

    LiveLine* line_;
    int width_;
};

#endif
