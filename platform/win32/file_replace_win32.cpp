// Replacing a file on Windows: the C runtime's own file calls, which set
// errno as the POSIX ones do, then MoveFileEx, which replaces the target in
// one step. A reader that holds the old file open without FILE_SHARE_DELETE
// makes the move fail; the old file then stays whole. The temporary file is
// created exclusively (_O_EXCL), so a file or link planted at its name is
// never written through; the new file takes the folder's inherited access.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/file_replace.h"

namespace {

enum { kTempTries = 16 };  // names already taken before giving up

void DropTemp(FileReplace* replace) {
    int saved = errno;
    if (replace->handle >= 0) _close(static_cast<int>(replace->handle));
    replace->handle = -1;
    if (!replace->direct) _unlink(replace->tempPath);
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

// Flushes the temporary file to the disk, closes it and moves it over PATH.
// Returns 1, or 0 with errno set and the temporary file removed.
int MoveTempOver(FileReplace* replace) {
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

}  // namespace

int FileReplaceBegin(FileReplace* replace, const char* path) {
    replace->handle = -1;
    replace->direct = 0;
    replace->tempFailed = 0;
    int length = snprintf(replace->path, sizeof replace->path, "%s", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof replace->path) {
        errno = ENAMETOOLONG;
        return 0;
    }
    // The process id and a count: a name left by an earlier process of the same id is passed over.
    unsigned long tick = GetTickCount();
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        char tag[48];
        snprintf(tag, sizeof tag, "%lu-%lu-%d.tmp", static_cast<unsigned long>(GetCurrentProcessId()), tick, attempt);
        if (!ReplaceTempPath(replace->tempPath, sizeof replace->tempPath, path, ".opscan-", tag)) {
            errno = ENAMETOOLONG;
            break;
        }
        int fd =
            _open(replace->tempPath, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            replace->handle = fd;
            return 1;
        }
        if (errno != EEXIST) break;
    }
    replace->tempFailed = 1;
    return 0;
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
    if (!replace->direct) return MoveTempOver(replace);
    int fd = static_cast<int>(replace->handle);
    replace->handle = -1;
    return _close(fd) == 0;
}

// A file open for writing cannot be moved here: it is moved closed, then opened again at its end.
int FileReplacePublish(FileReplace* replace) {
    if (replace->direct) return 1;
    if (!MoveTempOver(replace)) return 0;
    int fd = _open(replace->path, _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return 0;
    replace->handle = fd;
    replace->direct = 1;
    return 1;
}

void FileReplaceDiscard(FileReplace* replace) {
    if (replace->handle >= 0) DropTemp(replace);
}

// The volume and the file index, as a file's device and inode on POSIX.
int SameExistingFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        BOOL known = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!known) return 0;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}
