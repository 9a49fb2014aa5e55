// The terminal: output buffering and line ends, and one raw key read from /dev/tty.
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum { kOutputBufferSize = 4096, kKeyBytesMax = 16, kKeyTailWaitMs = 50 };

char outputBuffer[kOutputBufferSize];
int inputClosed = 0;  // standard input was closed at start

// What a signal handler needs to put the terminal back.
int ttyFd = -1;
termios savedModes;
// Every signal whose default action ends the process, short of the faults.
const int kRestoreSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
const int kRestoreSignalCount = sizeof kRestoreSignals / sizeof kRestoreSignals[0];
struct sigaction savedActions[kRestoreSignalCount];

void RestoreAndDie(int signalNumber) {
    tcsetattr(ttyFd, TCSAFLUSH, &savedModes);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void CatchRestoreSignals() {
    struct sigaction action;
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int i = 0; i < kRestoreSignalCount; ++i) {
        sigaction(kRestoreSignals[i], &action, &savedActions[i]);
    }
}

void ReleaseRestoreSignals() {
    for (int i = 0; i < kRestoreSignalCount; ++i) sigaction(kRestoreSignals[i], &savedActions[i], nullptr);
}

int ReadByte(int fd, unsigned char* byte) {
    ssize_t got;
    do {
        got = read(fd, byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
}

int MoreBytesSoon(int fd) {
    pollfd entry = {fd, POLLIN, 0};
    return poll(&entry, 1, kKeyTailWaitMs) > 0;
}

// Reads one key whole: a UTF-8 character, or an escape sequence of a function
// or cursor key, so that nothing of it is left for the shell. Returns its length.
int ReadKey(int fd, unsigned char* key) {
    if (!ReadByte(fd, &key[0])) return 0;
    int length = 1;
    int expected = 1;
    if (key[0] == 0x1B) {
        expected = kKeyBytesMax;  // a sequence runs until the terminal stops sending
    } else if (key[0] >= 0xF0) {
        expected = 4;
    } else if (key[0] >= 0xE0) {
        expected = 3;
    } else if (key[0] >= 0xC0) {
        expected = 2;
    }
    while (length < expected && MoreBytesSoon(fd) && ReadByte(fd, &key[length])) ++length;
    return length;
}

void MakeRaw(termios* modes) {
    // No line editing, no echo, Ctrl+C and Ctrl+S as ordinary keys.
    modes->c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    modes->c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    modes->c_cc[VMIN] = 1;
    modes->c_cc[VTIME] = 0;
}

}  // namespace

int ConsoleEnsureStandardDescriptors() {
    int outputClosed = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        outputClosed |= fd == STDOUT_FILENO;
        inputClosed |= fd == STDIN_FILENO;
        // The lowest free number is this one: the lower ones are open by now.
        int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0) close(opened);
    }
    return outputClosed;
}

int ConsoleIsOutput() { return isatty(STDOUT_FILENO); }

int ConsoleInputWasClosed() { return inputClosed; }

void ConsoleSetUpOutput() {
    if (ConsoleIsOutput()) {
        setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    }
}

// No line end is translated here.
void ConsoleOutputAsWritten() {}

void ConsoleWaitForKey() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios raw;
    if (tcgetattr(fd, &savedModes) != 0) {
        close(fd);
        return;
    }
    ttyFd = fd;
    CatchRestoreSignals();
    raw = savedModes;
    MakeRaw(&raw);
    // TCSANOW: a key typed just before the switch still counts.
    tcsetattr(fd, TCSANOW, &raw);

    unsigned char key[kKeyBytesMax];
    int length = ReadKey(fd, key);
    // An escape sequence is no character; writing it back would drive the terminal.
    if (length > 0 && key[0] != 0x1B) {
        ssize_t ignored = write(fd, key, static_cast<size_t>(length));
        (void)ignored;
        // The shell's prompt then starts on a line of its own.
        ignored = write(fd, "\r\n", 2);
        (void)ignored;
    }

    // TCSAFLUSH: keys pressed after the one read are not left for the shell.
    tcsetattr(fd, TCSAFLUSH, &savedModes);
    ReleaseRestoreSignals();
    ttyFd = -1;
    close(fd);
}
