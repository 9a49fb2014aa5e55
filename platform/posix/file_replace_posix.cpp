// Replacing a file on POSIX: rename(2) within one folder is atomic for
// every reader, and fsync first makes sure the name never points at data
// that a crash could still lose.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_replace.h"

namespace {

const char kTempPrefix[] = ".opscan-";  // hidden, and no reader's suffix such as .prom
enum {
    kTagLength = 12,  // random letters: nobody guesses the name
    kTempTries = 16,  // names already taken before giving up
    kNameMax = 255,   // a name in a folder, where the system does not say otherwise
    kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY,
};

// Closes and removes the temporary file, keeping the errno of what failed first.
void DropTemp(FileReplace* replace) {
    int saved = errno;
    if (replace->handle >= 0) close(static_cast<int>(replace->handle));
    replace->handle = -1;
    if (!replace->direct) unlink(replace->tempPath);
    errno = saved;
}

// PATH, or for a symbolic link the file it points to. Returns 1, or 0 with errno set.
int ResolveTarget(FileReplace* replace, const char* path) {
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) == nullptr) return 0;
        snprintf(replace->path, sizeof replace->path, "%s", resolved);
        return 1;
    }
    int length = snprintf(replace->path, sizeof replace->path, "%s", path);
    const char* name = strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    if (length < 0 || static_cast<size_t>(length) >= sizeof replace->path || strlen(name) > kNameMax) {
        errno = ENAMETOOLONG;
        return 0;
    }
    return 1;
}

// Creates a temporary file of a random name, exclusively (O_EXCL: never
// through a link). Returns its descriptor, or -1 with errno set.
int CreateTemp(FileReplace* replace) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        unsigned char noise[kTagLength];
        char tag[kTagLength + 1];
        if (getentropy(noise, sizeof noise) != 0) return -1;
        for (int i = 0; i < kTagLength; ++i) tag[i] = kLetters[noise[i] % (sizeof kLetters - 1)];
        tag[kTagLength] = '\0';
        if (!ReplaceTempPath(replace->tempPath, sizeof replace->tempPath, replace->path, kTempPrefix, tag)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // 0666 as for any new file: the umask applies.
        int fd = open(replace->tempPath, kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A device or a FIFO, written in place; O_NONBLOCK at the open, so that a
// FIFO with no reader is refused at once as the log's is. Returns the
// descriptor, or -1 with errno set.
int OpenInPlace(const char* path) {
    int fd = open(path, kOpenFlags | O_NONBLOCK);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The old file's owner and group where the process may set them, and its
// permission bits (set-id bits only with the owner kept).
void KeepOwnerAndMode(int fd, const struct stat& old) {
    int ownerKept = fchown(fd, old.st_uid, old.st_gid) == 0;
    fchmod(fd, old.st_mode & (ownerKept ? 07777 : 0777));
}

}  // namespace

int FileReplaceBegin(FileReplace* replace, const char* path) {
    replace->handle = -1;
    replace->direct = 0;
    replace->tempFailed = 0;
    replace->tempPath[0] = '\0';
    if (!ResolveTarget(replace, path)) return 0;
    struct stat old;
    int exists = stat(replace->path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
        int fd = OpenInPlace(replace->path);
        if (fd < 0) return 0;
        replace->handle = fd;
        replace->direct = 1;
        return 1;
    }
    int fd = CreateTemp(replace);
    if (fd < 0) {
        replace->tempFailed = 1;
        return 0;
    }
    if (exists) KeepOwnerAndMode(fd, old);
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
    if (replace->direct) {
        replace->handle = -1;
        return close(fd) == 0;
    }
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

int FileReplacePublish(FileReplace* replace) {
    if (replace->direct) return 1;
    if (fsync(static_cast<int>(replace->handle)) != 0 || rename(replace->tempPath, replace->path) != 0) {
        DropTemp(replace);
        return 0;
    }
    replace->direct = 1;  // the open file is PATH now: nothing left to rename or remove
    return 1;
}

void FileReplaceDiscard(FileReplace* replace) {
    if (replace->handle >= 0) DropTemp(replace);
}

int SameExistingFile(const char* a, const char* b) {
    struct stat first;
    struct stat second;
    if (stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
