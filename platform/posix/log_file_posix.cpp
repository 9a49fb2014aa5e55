// The log file on POSIX: a non-blocking open, and writes that a broken pipe
// turns into an error instead of SIGPIPE.
#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// Holds SIGPIPE blocked in this thread while it lives. One that a write
// raised meanwhile is taken before the old mask returns, so it never arrives.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        held = pthread_sigmask(SIG_BLOCK, &pipeOnly, &before) == 0 && !sigismember(&before, SIGPIPE);
    }
    ~PipeSignalHeld() {
        if (!held) return;  // blocked already by the caller: not ours to take
        int savedErrno = errno;
        sigset_t pending;
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec noWait = {0, 0};
            sigtimedwait(&pipeOnly, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = savedErrno;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipeOnly;
    sigset_t before;
    int held;
};

}  // namespace

FILE* LogFileOpen(const char* path) {
    // O_NONBLOCK: a FIFO with no reader fails with ENXIO instead of blocking.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int flags = fcntl(fd, F_GETFL);
    // Writes then wait as usual, so a slow reader does not lose lines.
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        int savedErrno = errno;
        close(fd);
        errno = savedErrno;
        return nullptr;
    }
    FILE* file = fdopen(fd, "ab");
    if (file == nullptr) {
        int savedErrno = errno;
        close(fd);
        errno = savedErrno;
    }
    return file;
}

int LogFileWrite(FILE* file, const char* line) {
    PipeSignalHeld guard;
    return fputs(line, file) >= 0 && fputs("\r\n", file) >= 0 && fflush(file) == 0;
}

int LogFileClose(FILE* file) {
    PipeSignalHeld guard;
    return fclose(file) == 0;
}
