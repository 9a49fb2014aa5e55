// The terminal under a full-screen view, on POSIX: a handler on every
// signal that would end the process, as one path, as the key wait does.
#include "platform/terminal_screen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <atomic>

#include "platform/stop_wait.h"

namespace {

termios savedModes;
int modesSaved = 0;
char exitBytes[kTerminalExitBytesMax];
size_t exitLength = 0;
std::atomic<int> armed(0);
std::atomic<int> resized(0);
std::atomic<int> continued(0);

// Every signal whose default action ends the process and that the stop
// signals (SIGINT, SIGTERM, SIGHUP) leave to a handler: the faults first.
const int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS,  SIGQUIT,
                             SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE};
const int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction savedFatal[kFatalSignalCount];
int taken[kFatalSignalCount];
struct sigaction savedResize;
struct sigaction savedStop;
struct sigaction savedContinue;
int terminalTaken = 0;

void RestoreAndDie(int number) {
    TerminalRestore();
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);  // a fault raised by the code itself comes back on return, now by default
}

void NoteResize(int) {
    resized.store(1);
    StopWaitNudge();
}

void NoteContinue(int) {
    continued.store(1);
    StopWaitNudge();
}

// Nonzero when the descriptor is the terminal device `output` is.
int IsTerminalOf(int fd, const struct stat& output) {
    struct stat input;
    return isatty(fd) && fstat(fd, &input) == 0 && S_ISCHR(input.st_mode) && input.st_rdev == output.st_rdev;
}

void Install(int number, void (*handler)(int), struct sigaction* before) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, before);
}

}  // namespace

int TerminalHungUp() {
    pollfd entry = {STDOUT_FILENO, POLLOUT, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int TerminalTake() {
    modesSaved = tcgetattr(STDOUT_FILENO, &savedModes) == 0;
    if (!modesSaved) return 0;
    Install(SIGWINCH, NoteResize, &savedResize);
    Install(SIGCONT, NoteContinue, &savedContinue);
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &savedStop);
    terminalTaken = 1;
    return 1;
}

void TerminalGuardArm(const char* bytes, size_t length) {
    exitLength = length < sizeof exitBytes ? length : sizeof exitBytes;
    memcpy(exitBytes, bytes, exitLength);
    for (int i = 0; i < kFatalSignalCount; ++i) {
        struct sigaction current;
        sigaction(kFatalSignals[i], nullptr, &current);
        taken[i] = current.sa_handler == SIG_DFL;  // a handler someone else set stays theirs
        if (taken[i]) Install(kFatalSignals[i], RestoreAndDie, &savedFatal[i]);
    }
    armed.store(1);
}

void TerminalRestore() {
    if (!armed.exchange(0)) return;
    ssize_t ignored = write(STDOUT_FILENO, exitBytes, exitLength);
    (void)ignored;
    if (modesSaved && TerminalInForeground()) tcsetattr(STDOUT_FILENO, TCSADRAIN, &savedModes);
}

void TerminalGuardDisarm() {
    armed.store(0);
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (taken[i]) sigaction(kFatalSignals[i], &savedFatal[i], nullptr);
        taken[i] = 0;
    }
    if (!terminalTaken) return;
    sigaction(SIGWINCH, &savedResize, nullptr);
    sigaction(SIGTSTP, &savedStop, nullptr);
    sigaction(SIGCONT, &savedContinue, nullptr);
    terminalTaken = 0;
}

int TerminalTakeResize() { return resized.exchange(0); }

int TerminalTakeContinue() { return continued.exchange(0); }

// tcgetpgrp is safe in a signal handler. A terminal that is not this
// process's own has no foreground to lose.
int TerminalInForeground() {
    pid_t group = tcgetpgrp(STDOUT_FILENO);
    return group < 0 || group == getpgrp();
}

int TerminalOpenKeys() {
    // The controlling terminal alone answers tcgetsid; /dev/tty is then that one.
    if (tcgetsid(STDOUT_FILENO) >= 0) return open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) != 0 || !IsTerminalOf(STDIN_FILENO, output)) return -1;
    return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
}

int TerminalTakeLocale() {
    setlocale(LC_CTYPE, "");
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void TerminalReleaseLocale() { setlocale(LC_CTYPE, "C"); }

int TerminalCharacterColumns(unsigned codePoint) { return wcwidth(static_cast<wchar_t>(codePoint)); }

int TerminalWindowSize(int* rows, int* columns) {
    winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return 0;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return 1;
}
