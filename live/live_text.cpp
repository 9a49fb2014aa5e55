/*
 * Splits text into units, each a character, a run of bytes that is none, or an escape already
 * written out, so that measuring and cutting fall between units. LiveUnits::Next makes the split,
 * and the measuring, tail and copy functions all walk with it. Widths and the cut mark depend on
 * shownColumns, shared by the whole process: while it is null, everything beyond ASCII counts as
 * escapes, so a width measured before a change does not hold after it.
 */
#include "live/live_text.h"

#include <string.h>

#include "text/utf8.h"

namespace {

LiveCharacterColumns shownColumns = nullptr;

int IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The columns a character takes, or -1 when it is written as escapes.
int ColumnsOf(unsigned codePoint) {
    if (codePoint < 0x80) return codePoint >= 0x20 && codePoint < 0x7F ? 1 : -1;
    if (shownColumns == nullptr || IsTerminalControl(codePoint)) return -1;
    int columns = shownColumns(codePoint);
    // Wider than two columns is escaped as well; a negative width passes through and means the
    // same.
    return columns <= 2 ? columns : -1;
}

// Where the longest tail of text within `budget` begins, measured in
// columns or, with inBytes set, in bytes; `total` is the text's whole measure.
const char* TailWithin(const char* text, int total, int budget, int inBytes) {
    LiveUnits units(text);
    LiveUnit unit;
    int before = 0;
    for (;;) {
        const char* at = units.At();
        // When no unit fits the budget, this is the terminating NUL, an empty tail.
        if (!units.Next(&unit)) return at;
        // A zero-width character joins the one before it: it goes with it.
        if (total - before <= budget && unit.columns != 0) return at;
        // With a total of 10 and a budget of 4, the tail begins at the first unit that has at
        // least 6 before it.
        before += inBytes ? unit.length : unit.columns;
    }
}

}  // namespace

void LiveTextShowCharacters(LiveCharacterColumns columns) { shownColumns = columns; }

const char* LiveCutMark() { return shownColumns != nullptr ? "\xE2\x80\xA6" : "~"; }

int LiveUnits::Next(LiveUnit* unit) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at_);
    if (p[0] == '\0') return 0;
    *unit = {at_, 4, 4, 0};
    int joinable = 0;
    // An escape already in the text is one unit of four columns and is not escaped again. The
    // tests stop at the first mismatch, so a NUL is not read past.
    if (!(p[0] == '\\' && p[1] == 'x' && IsHexDigit(p[2]) && IsHexDigit(p[3]))) {
        unsigned codePoint = 0;
        int length = ReadUtf8(p, &codePoint);
        // A length that is not positive marks bytes that form no character; its size says how many
        // to escape together.
        unit->length = length > 0 ? length : -length;
        unit->columns = length > 0 ? ColumnsOf(codePoint) : -1;
        if (unit->columns == 0 && !afterCharacter_) unit->columns = -1;  // nothing to join: shown as escapes
        if (unit->columns < 0) {
            unit->escaped = 1;
            unit->columns = 4 * unit->length;
        }
        // A zero-width character may follow only a character shown as itself, not an escape.
        joinable = !unit->escaped;
    }
    afterCharacter_ = joinable;
    at_ += unit->length;
    return 1;
}

int LiveTextColumns(const char* text) {
    LiveUnits units(text);
    LiveUnit unit;
    int columns = 0;
    while (units.Next(&unit)) columns += unit.columns;
    return columns;
}

const char* LiveTextTail(const char* text, int total, int columns) { return TailWithin(text, total, columns, 0); }

void LiveTextCopy(char* dst, size_t size, const char* src) {
    size_t length = strlen(src);
    size_t markLength = strlen(LiveCutMark());
    // A text that fits is copied whole; one that does not, where there is no room beyond the mark,
    // becomes empty.
    if (length < size || size <= markLength + 1) {
        size_t copied = length < size ? length : 0;
        memcpy(dst, src, copied);
        dst[copied] = '\0';
        return;
    }
    // With size 512 and a one-byte mark, room is 510: at most 255 bytes of head, then the mark,
    // then at most 255 of tail.
    size_t room = size - 1 - markLength;
    size_t written = 0;
    LiveUnits units(src);
    LiveUnit unit;
    while (units.Next(&unit) && written + static_cast<size_t>(unit.length) <= room / 2) {
        memcpy(dst + written, unit.bytes, static_cast<size_t>(unit.length));
        written += static_cast<size_t>(unit.length);
    }
    memcpy(dst + written, LiveCutMark(), markLength);
    written += markLength;
    // Measured in bytes, since the limit here is storage; what the head left unused goes to the
    // tail.
    const char* tail = TailWithin(src, static_cast<int>(length), static_cast<int>(size - 1 - written), 1);
    size_t tailLength = strlen(tail);
    memcpy(dst + written, tail, tailLength);
    dst[written + tailLength] = '\0';
}
