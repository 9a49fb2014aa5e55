// Replacing a file on POSIX: rename(2) within one folder is atomic for
// every reader, and fsync first makes sure the name never points at data
// that a crash could still lose.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/file_replace.h"

namespace {

// Closes and removes the temporary file, keeping the errno of what failed first.
void DropTemp(FileReplace* replace) {
    int saved = errno;
    if (replace->handle >= 0) close(static_cast<int>(replace->handle));
    replace->handle = -1;
    unlink(replace->tempPath);
    errno = saved;
}

}  // namespace

int FileReplaceBegin(FileReplace* replace, const char* path) {
    replace->handle = -1;
    int length = snprintf(replace->path, sizeof replace->path, "%s", path);
    int tempLength =
        snprintf(replace->tempPath, sizeof replace->tempPath, "%s.%ld.tmp", path, static_cast<long>(getpid()));
    if (length < 0 || tempLength < 0 || static_cast<size_t>(tempLength) >= sizeof replace->tempPath) {
        errno = ENAMETOOLONG;
        return 0;
    }
    int fd = open(replace->tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return 0;
    replace->handle = fd;
    return 1;
}

int FileReplaceWrite(FileReplace* replace, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(static_cast<int>(replace->handle), bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return 0;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 1;
}

int FileReplaceCommit(FileReplace* replace) {
    int fd = static_cast<int>(replace->handle);
    if (fsync(fd) != 0) {
        DropTemp(replace);
        return 0;
    }
    replace->handle = -1;
    if (close(fd) != 0 || rename(replace->tempPath, replace->path) != 0) {
        DropTemp(replace);
        return 0;
    }
    return 1;
}

void FileReplaceDiscard(FileReplace* replace) {
    if (replace->handle >= 0) DropTemp(replace);
}
