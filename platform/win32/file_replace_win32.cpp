// Replacing a file on Windows: the C runtime's own file calls, which set
// errno as the POSIX ones do, then MoveFileEx, which replaces the target in
// one step. A reader that holds the old file open without FILE_SHARE_DELETE
// makes the move fail; the old file then stays whole.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/file_replace.h"

namespace {

void DropTemp(FileReplace* replace) {
    int saved = errno;
    if (replace->handle >= 0) _close(static_cast<int>(replace->handle));
    replace->handle = -1;
    _unlink(replace->tempPath);
    errno = saved;
}

int ErrnoFrom(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

}  // namespace

int FileReplaceBegin(FileReplace* replace, const char* path) {
    replace->handle = -1;
    int length = snprintf(replace->path, sizeof replace->path, "%s", path);
    int tempLength = snprintf(replace->tempPath, sizeof replace->tempPath, "%s.%lu.tmp", path,
                              static_cast<unsigned long>(GetCurrentProcessId()));
    if (length < 0 || tempLength < 0 || static_cast<size_t>(tempLength) >= sizeof replace->tempPath) {
        errno = ENAMETOOLONG;
        return 0;
    }
    int fd = _open(replace->tempPath, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return 0;
    replace->handle = fd;
    return 1;
}

int FileReplaceWrite(FileReplace* replace, const char* bytes, size_t length) {
    while (length > 0) {
        unsigned piece = length > 0x10000000u ? 0x10000000u : static_cast<unsigned>(length);
        int written = _write(static_cast<int>(replace->handle), bytes, piece);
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
    if (_commit(fd) != 0) {
        DropTemp(replace);
        return 0;
    }
    replace->handle = -1;
    if (_close(fd) != 0) {
        DropTemp(replace);
        return 0;
    }
    if (!MoveFileExA(replace->tempPath, replace->path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errno = ErrnoFrom(GetLastError());
        DropTemp(replace);
        return 0;
    }
    return 1;
}

void FileReplaceDiscard(FileReplace* replace) {
    if (replace->handle >= 0) DropTemp(replace);
}
