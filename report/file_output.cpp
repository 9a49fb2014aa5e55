#include "report/file_output.h"

#include <errno.h>
#include <string.h>

#include "platform/first_error.h"

int FileOutput::Open(const char* path) {
    used = 0;
    error = 0;
    published = 0;
    open = FileReplaceBegin(&replace, path);
    return open;
}

int FileOutput::Drain() {
    if (used > 0 && error == 0 && !FileReplaceWrite(&replace, buffer, used)) KeepFirstError(&error, errno);
    used = 0;
    return error;
}

void FileOutput::Write(const char* bytes, size_t count) {
    if (!open || error != 0) return;
    while (count > 0) {
        // Drained only when another byte needs room, so a buffer just filled waits for the next
        // Write, Drain or Commit.
        if (used == sizeof buffer && Drain() != 0) return;
        size_t room = sizeof buffer - used;
        size_t piece = count < room ? count : room;
        memcpy(buffer + used, bytes, piece);
        used += piece;
        bytes += piece;
        count -= piece;
    }
}

int FileOutput::Publish() {
    if (!open) return EBADF;
    if (Drain() == 0 && FileReplacePublish(&replace)) {
        published = 1;
        return 0;
    }
    KeepFirstError(&error, errno);
    Discard();
    return error;
}

void FileOutput::Flush() {
    if (published) Drain();
}

int FileOutput::Commit() {
    if (!open) return EBADF;
    open = 0;
    published = 0;
    if (Drain() != 0) {
        FileReplaceDiscard(&replace);
        return error;
    }
    if (!FileReplaceCommit(&replace)) KeepFirstError(&error, errno);
    return error;
}

void FileOutput::Discard() {
    if (!open) return;
    open = 0;
    published = 0;
    used = 0;
    FileReplaceDiscard(&replace);
}
