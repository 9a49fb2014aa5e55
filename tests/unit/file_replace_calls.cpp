// The calls go on to the kernel directly, not to the C library's own.
#include "tests/unit/file_replace_calls.h"

#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

std::string fileReplaceCalls;
int fixedEntropyDraws = 0;

extern "C" int fsync(int fd) {
    char target[4096];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    fileReplaceCalls += std::string("fsync ") + target + "\n";
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// <stdio.h>, which <string> brings in, names the parameters otherwise.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int rename(const char* from, const char* to) {
    fileReplaceCalls += std::string("rename ") + from + " " + to + "\n";
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int getentropy(void* buffer, size_t length) {
    if (fixedEntropyDraws > 0) {
        --fixedEntropyDraws;
        memset(buffer, 0, length);
        return 0;
    }
    return syscall(SYS_getrandom, buffer, length, 0) == static_cast<long>(length) ? 0 : -1;
}
