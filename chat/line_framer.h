// Cuts a received byte stream into LF-ended lines inside one fixed buffer.
// Bytes are appended after what is pending; the pending tail moves to the
// front only when no space is left behind it.
#ifndef CHAT_LINE_FRAMER_H
#define CHAT_LINE_FRAMER_H

enum { kReceiveBufferSize = 2048 };

class LineFramer {
public:
    LineFramer() : start(0), pending(0), dropping(0) {}

    // Nonzero when the pending bytes fill the whole buffer without an LF:
    // that line can never complete and must be dropped to read on.
    int IsFull() const { return pending == kReceiveBufferSize; }
    // Discards the pending bytes and the rest of their line, up to its LF.
    void DropPartialLine();

    // Where the next read goes; *space is never 0 unless IsFull().
    char* ReadSpace(int* space);
    // Counts `count` bytes read into ReadSpace() as pending.
    void Received(int count);

    // The next whole line with its LF replaced by NUL, consumed at once and
    // valid until the next ReadSpace(); nullptr when only a partial line is left.
    char* NextLine();

private:
    char buffer[kReceiveBufferSize];
    int start;     // first byte not yet consumed
    int pending;   // bytes received from start on and not yet consumed
    int dropping;  // the rest of an over-long line is still arriving
};

#endif
