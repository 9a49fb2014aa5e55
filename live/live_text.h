// Text on the live view's screen, one unit at a time: a character the
// terminal can show takes its own width in columns; an escape \xNN, as the
// console writes what it will not show, takes four, as do the escapes that
// stand for each byte the terminal cannot show (beyond ASCII when its
// character set is not UTF-8, a control, a byte of invalid UTF-8). A cut
// keeps whole units: never half a character, never half its escapes.
#ifndef LIVE_LIVE_TEXT_H
#define LIVE_LIVE_TEXT_H

#include <stddef.h>

// The columns a character beyond ASCII takes on the terminal: 1 or 2, 0 for
// one that joins the character before it (a combining mark), -1 for one it
// cannot show.
using LiveCharacterColumns = int (*)(unsigned codePoint);

// Set once, by the screen: how the terminal shows characters beyond ASCII,
// or nullptr (the default) when it cannot show them and their bytes are
// written as escapes.
void LiveTextShowCharacters(LiveCharacterColumns columns);

// What marks a cut: "…", or "~" where only ASCII is shown. One column.
const char* LiveCutMark();

struct LiveUnit {
    const char* bytes;
    int length;   // bytes at `bytes`
    int columns;  // on the screen
    int escaped;  // its bytes are written as \xNN each
};

// Reads a text unit by unit.
class LiveUnits {
public:
    explicit LiveUnits(const char* text) : at_(text) {}
    // The next unit: 1, or 0 at the end of the text.
    int Next(LiveUnit* unit);
    const char* At() const { return at_; }

private:
    const char* at_;
    int afterCharacter_ = 0;  // what a zero-width character would join
};

// The columns the text takes.
int LiveTextColumns(const char* text);

// Where the longest tail of text that takes at most `columns` begins, after
// the characters that join what is cut off. `total` is the text's columns.
const char* LiveTextTail(const char* text, int total, int columns);

// Copies src into dst (size bytes with its NUL); a text too long is cut in
// the middle at whole units, with the mark there, so that its end stays.
void LiveTextCopy(char* dst, size_t size, const char* src);

#endif
