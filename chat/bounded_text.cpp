/*
 * Puts text into caller-sized buffers, either as it stands or with unprintable and
 * direction-changing characters made visible. EscapeControlBytes works character by character
 * through ReadUtf8 and asks IsShownEscaped about each valid one. A size of 0 leaves the
 * destination untouched, since there is no room even for the terminator.
 */
#include "chat/bounded_text.h"

#include <stdio.h>
#include <string.h>

#include "chat/utf8.h"

namespace {

enum { kEscapeWidth = 4 };  // \xNN

int IsShownEscaped(unsigned codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return 1;  // C0, DEL, C1
    if (codePoint >= 0x202A && codePoint <= 0x202E) return 1;                    // embeddings and overrides
    return codePoint >= 0x2066 && codePoint <= 0x2069;                           // isolates
}

}  // namespace

// The cut is by bytes: "hello" into 4 bytes gives "hel", and a multi-byte character can be split.
// The buffers must not overlap, because memcpy is used.
void CopyText(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t length = strnlen(src, size - 1);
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
        // A negative length marks invalid input, and its size is the number of bytes to escape and
        // step over.
        if (length < 0) length = -length;
        size_t need = static_cast<size_t>(length) * (escaped ? kEscapeWidth : 1);
        // Space for the whole character is tested before any of it is written, with >= keeping a
        // byte for the NUL. U+0085 is two bytes, so it needs 8 characters and a buffer with at
        // least 9 left.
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
