// Output that replaces a file whole when it is committed (-o): collected
// in a fixed buffer, written to a temporary file beside FILE, renamed over
// FILE at the end (platform/file_replace.h).
// A watch of metrics commits once per round and opens it again; a stream
// (a watch's lines) publishes FILE at its start and then writes it out as
// it goes.
#ifndef REPORT_FILE_OUTPUT_H
#define REPORT_FILE_OUTPUT_H

#include <stddef.h>

#include "platform/file_replace.h"
#include "text/output.h"

enum { kFileOutputBufferSize = 8192 };

class FileOutput : public Output {
public:
    // Starts a new temporary file for path. Returns 1, or 0 with errno set.
    int Open(const char* path);
    int IsOpen() const { return open; }
    // After a failed Open: the temporary file could not be made, FILE itself may be fine.
    int TempFileFailed() const { return replace.tempFailed; }
    // Collects bytes; what cannot be written is remembered, not reported.
    void Write(const char* bytes, size_t count) override;
    // Writes out what the buffer holds; returns 0 or the first error code.
    int Drain();
    // From now on FILE itself is written: what was written so far replaces
    // it at once, and each Flush writes out what came since, so that a
    // reader and a process killed keep every line flushed. Returns 0 or the
    // error code.
    int Publish();
    // Until Publish, nothing: the file is read only once it is committed.
    void Flush() override;
    // Replaces the file with everything written since Open. Returns 0, or
    // the first error code; on an error the file is as it was and the
    // temporary file is gone.
    int Commit();
    // Drops what was written; the file stays as it was.
    void Discard();

private:
    FileReplace replace = {};
    char buffer[kFileOutputBufferSize] = {};
    size_t used = 0;
    int error = 0;
    int open = 0;
    int published = 0;
};

#endif
