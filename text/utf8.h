// Reading UTF-8 one character at a time, for text that a server chose.
#ifndef TEXT_UTF8_H
#define TEXT_UTF8_H

#include <stddef.h>

// At text (NUL-terminated): the length (1 to 4) of the valid character
// there, with its code point in *codePoint; or, when the bytes there are
// not valid UTF-8, minus the length of the longest start of a valid
// sequence they make (at least 1), the unit one replacement character
// stands for. A NUL ends any sequence.
int ReadUtf8(const unsigned char* text, unsigned* codePoint);

// U+FFFD, which stands for each invalid part of text that is passed on.
inline constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";

// Nonzero for a control code point: C0, DEL or C1.
inline int IsControlCodePoint(unsigned codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Nonzero for a code point that can drive a terminal: C0, DEL, C1, and the
// bidirectional embeddings, overrides and isolates.
int IsTerminalControl(unsigned codePoint);

// The length of text's first `length` bytes without a character cut at
// their end: a field filled to the brim may end in part of one.
size_t WholeCharactersLength(const char* text, size_t length);

#endif
