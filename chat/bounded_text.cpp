#include "chat/bounded_text.h"

#include <stdio.h>
#include <string.h>

void CopyText(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t length = strnlen(src, size - 1);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

void EscapeControlBytes(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t used = 0;
    for (; *src != '\0'; ++src) {
        unsigned char c = static_cast<unsigned char>(*src);
        int isControl = c < 0x20 || c == 0x7F;
        size_t need = isControl ? 4 : 1;
        if (used + need >= size) break;
        if (isControl) {
            snprintf(dst + used, size - used, "\\x%02x", c);
        } else {
            dst[used] = static_cast<char>(c);
        }
        used += need;
    }
    dst[used] = '\0';
}
