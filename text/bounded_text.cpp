/*
 * Copies text into buffers of a given size and terminates them, writing nothing when the size is
 * 0. Two of the functions cut by bytes, one of them then trimming a split character, while the
 * third decodes UTF-8 and escapes or cuts by whole characters.
 */
#include "text/bounded_text.h"

#include <stdio.h>
#include <string.h>

#include "text/utf8.h"

namespace {

enum { kEscapeWidth = 4 };  // \xNN

// A backslash too, so that "\x1b" as typed never reads like an escaped ESC.
int IsShownEscaped(unsigned codePoint) { return codePoint == '\\' || IsTerminalControl(codePoint); }

}  // namespace

void CopyText(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t length = strnlen(src, size - 1);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

void CopyFieldWhole(char* dst, size_t size, const char* src, size_t fieldSize) {
    if (size == 0) return;
    size_t length = strnlen(src, size - 1);
    // Trims only at a length of exactly fieldSize - 1, so size must be at least fieldSize for a
    // full field to be noticed.
    if (fieldSize > 0 && length == fieldSize - 1) length = WholeCharactersLength(src, length);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

void EscapeControlBytes(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(src);
    size_t used = 0;
    while (*at != '\0') {
        unsigned codePoint = 0;
        int length = ReadUtf8(at, &codePoint);
        // Every byte of what is not valid UTF-8 is escaped.
        int escaped = length < 0 || IsShownEscaped(codePoint);
        if (length < 0) length = -length;
        size_t need = static_cast<size_t>(length) * (escaped ? kEscapeWidth : 1);
        // The >= keeps a byte for the NUL: size 5 holds one escape, size 4 none.
        if (used + need >= size) break;
        for (int i = 0; i < length; ++i) {
            if (escaped) {
                snprintf(dst + used, size - used, "\\x%02x", at[i]);
                used += kEscapeWidth;
            } else {
                dst[used++] = static_cast<char>(at[i]);
            }
        }
        at += length;
    }
    dst[used] = '\0';
}
