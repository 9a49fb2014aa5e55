// Cuts a received byte stream into LF-ended lines inside one fixed buffer.
// Bytes are appended after what is pending; the pending tail moves to the
// front only when no space is left behind it.
#ifndef CHAT_LINE_FRAMER_H
#define CHAT_LINE_FRAMER_H

enum { kReceiveBufferSize = 2048 };

class LineFramer {
public:
    LineFramer() : start(0), pending(0), dropping(0) {}
    // Forgets what is pending, for a new stream.
    void Reset() {
        start = 0;
        pending = 0;
        dropping = 0;
    }

    // Where the next read goes, with room for *space (at least 1) bytes;
    // ask once NextLine() has given every whole line. A partial line that
    // fills the whole buffer can never complete: it is discarded first, with
    // the rest of it up to its LF as that arrives, and *dropped is set to 1
    // (else 0).
    char* ReadSpace(int* space, int* dropped);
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
