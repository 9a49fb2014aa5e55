// Copies into fixed text buffers, always bounded and always terminated.
#ifndef CHAT_BOUNDED_TEXT_H
#define CHAT_BOUNDED_TEXT_H

#include <stddef.h>

// Copies src into dst (size bytes with its NUL), cutting what does not fit.
void CopyText(char* dst, size_t size, const char* src);

// Copies src into dst with control bytes (0x00-0x1F, 0x7F) written as \xNN,
// so text a server chose cannot drive the terminal. Cuts at a whole character.
void EscapeControlBytes(char* dst, size_t size, const char* src);

#endif
