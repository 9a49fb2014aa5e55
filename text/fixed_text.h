// Text kept in a fixed buffer as it is written: a visit's console text
// until its turn comes, an exporter's answer, a probe's log lines.
#ifndef TEXT_FIXED_TEXT_H
#define TEXT_FIXED_TEXT_H

#include <stddef.h>
#include <string.h>

#include "text/output.h"

// Keeps each piece written whole, or not at all once it does not fit, which
// Cut() then tells; a writer that would rather keep the start of a piece
// writes only Room() bytes of it.
template <size_t Size>
class FixedText : public Output {
public:
    void Write(const char* bytes, size_t count) override {
        if (count > Size - length) {
            cut = 1;
            return;
        }
        memcpy(text + length, bytes, count);
        length += count;
    }
    const char* Text() const { return text; }
    size_t Length() const { return length; }
    size_t Room() const { return Size - length; }
    int Cut() const { return cut; }
    void Clear() {
        length = 0;
        cut = 0;
    }

private:
    // cppcheck-suppress uninitMemberVarPrivate ; written before it is read, and never cleared whole
    char text[Size];
    size_t length = 0;
    int cut = 0;
};

#endif
