// Reading UTF-8 one character at a time, for text that a server chose.
#ifndef CHAT_UTF8_H
#define CHAT_UTF8_H

// At text (NUL-terminated): the length (1 to 4) of the valid character
// there, with its code point in *codePoint; or, when the bytes there are
// not valid UTF-8, minus the length of the longest start of a valid
// sequence they make (at least 1), the unit one replacement character
// stands for. A NUL ends any sequence.
int ReadUtf8(const unsigned char* text, unsigned* codePoint);

#endif
