// Copies into fixed text buffers, always bounded and always terminated.
#ifndef TEXT_BOUNDED_TEXT_H
#define TEXT_BOUNDED_TEXT_H

#include <stddef.h>

// Copies src into dst (size bytes with its NUL), cutting what does not fit.
void CopyText(char* dst, size_t size, const char* src);

// Copies a field that the line's reader filled to its last byte (and may
// so have cut) into dst, without the part of a character left at its end.
void CopyFieldWhole(char* dst, size_t size, const char* src, size_t fieldSize);

// Copies src into dst so that text a server chose cannot drive the terminal:
// each byte is written as \xNN when it is a backslash (so that the escaped
// form reads one way), a C0 control or 0x7F, part of a C1
// control (U+0080-U+009F), part of a bidirectional embedding, override or
// isolate (U+202A-U+202E, U+2066-U+2069), or not part of valid UTF-8
// (overlong, surrogate, above U+10FFFF, stray or missing continuation byte).
// Other valid UTF-8 passes unchanged. Cuts at a whole character: never half
// of a character, never half of its escapes.
void EscapeControlBytes(char* dst, size_t size, const char* src);

#endif
