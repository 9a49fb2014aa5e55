/*
 * Turns raw reads into whole lines: ask ReadSpace for room, read into it, report the count to
 * Received, then call NextLine until it gives nullptr.
 */
#include "chat/line_framer.h"

#include <string.h>

char* LineFramer::ReadSpace(int* space, int* dropped) {
    *dropped = pending == kReceiveBufferSize;
    if (*dropped) {
        start = 0;
        pending = 0;
        dropping = 1;
    }
    int left = kReceiveBufferSize - start - pending;
    if (left == 0) {
        // start is above 0 here, as a buffer full from 0 was emptied above, so the move frees at
        // least one byte.
        memmove(buffer, buffer + start, static_cast<size_t>(pending));
        start = 0;
        left = kReceiveBufferSize - pending;
    }
    *space = left;
    return buffer + start + pending;
}

void LineFramer::Received(int count) {
    pending += count;
    if (!dropping) return;
    char* from = buffer + start;
    char* lf = static_cast<char*>(memchr(from, '\n', static_cast<size_t>(pending)));
    // With "aa\nb\n" arriving, 3 bytes are skipped and "b\n" stays pending.
    int skipped = lf == nullptr ? pending : static_cast<int>(lf - from) + 1;
    start += skipped;
    pending -= skipped;
    dropping = lf == nullptr;
    if (pending == 0) start = 0;
}

char* LineFramer::NextLine() {
    if (pending == 0) return nullptr;
    char* line = buffer + start;
    char* lf = static_cast<char*>(memchr(line, '\n', static_cast<size_t>(pending)));
    if (lf == nullptr) return nullptr;
    *lf = '\0';
    int used = static_cast<int>(lf - line) + 1;
    start += used;
    pending -= used;
    if (pending == 0) start = 0;
    return line;
}
