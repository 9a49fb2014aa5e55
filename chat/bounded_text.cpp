#include "chat/bounded_text.h"

#include <stdio.h>
#include <string.h>

namespace {

enum { kEscapeWidth = 4 };  // \xNN

int IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the valid UTF-8 character at text (1 to 4), or 0 when the
// bytes there are not one; the code point goes to *codePoint.
int DecodeCharacter(const unsigned char* text, unsigned* codePoint) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length;
    unsigned low;  // the smallest code point of that length: anything below is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
        *codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
        *codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
        *codePoint = lead & 0x07u;
    } else {
        return 0;  // a continuation byte first, a lead of an overlong pair, or past U+10FFFF
    }
    // A NUL is no continuation byte, so a character cut by the end stops here.
    for (int i = 1; i < length; ++i) {
        if (!IsContinuation(text[i])) return 0;
        *codePoint = (*codePoint << 6) | (text[i] & 0x3Fu);
    }
    if (*codePoint < low || *codePoint > 0x10FFFF) return 0;
    if (*codePoint >= 0xD800 && *codePoint <= 0xDFFF) return 0;
    return length;
}

int IsShownEscaped(unsigned codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return 1;  // C0, DEL, C1
    if (codePoint >= 0x202A && codePoint <= 0x202E) return 1;                    // embeddings and overrides
    return codePoint >= 0x2066 && codePoint <= 0x2069;                           // isolates
}

}  // namespace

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
        int length = DecodeCharacter(at, &codePoint);
        // A byte that starts no valid character is escaped alone; the next
        // byte is then judged on its own.
        int escaped = length == 0 || IsShownEscaped(codePoint);
        if (length == 0) length = 1;
        size_t need = static_cast<size_t>(length) * (escaped ? kEscapeWidth : 1);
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
