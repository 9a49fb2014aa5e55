// Stop signals on POSIX: blocked in every thread of the scan and taken by
// one thread that waits for them, so no handler ever runs.
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "platform/terminal_screen.h"

namespace {

std::atomic<int> asked(0);
std::atomic<int> releasing(0);
StopListener listener = nullptr;
void* listenerContext = nullptr;
sigset_t stopSet;
sigset_t maskBefore;
pthread_t watcher;
int watching = 0;

void FillStopSet() {
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGHUP);
}

// Release wakes the watcher with SIGURG, which it waits for beside the stop
// signals. Ignored by default, and raised only for sockets that ask for it,
// which ours never do, so one from outside changes nothing.
const int kWakeUp = SIGURG;

// Every asynchronous signal is blocked here, so that one with a handler (the
// screen's SIGQUIT, say) runs on a thread that is not parked in sigwaitinfo:
// a handler deferred by the runtime there would never run.
void BlockAsynchronousSignals() {
    sigset_t all;
    sigfillset(&all);
    const int synchronous[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
    for (int number : synchronous) sigdelset(&all, number);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void* Watch(void*) {
    BlockAsynchronousSignals();
    sigset_t waited = stopSet;
    sigaddset(&waited, kWakeUp);
    for (;;) {
        int number = sigwaitinfo(&waited, nullptr);
        if (number < 0) continue;  // interrupted by another signal
        if (number == kWakeUp) {
            if (releasing.load()) return nullptr;
            continue;
        }
        int none = 0;
        if (!asked.compare_exchange_strong(none, number)) {
            // A second stop while the first is being handled: end now.
            asked.store(number);
            StopEndProcess();
        }
        if (listener != nullptr) listener(listenerContext);
    }
}

}  // namespace

int StopSignalsCatch(StopListener newListener, void* context) {
    if (watching) return 1;
    FillStopSet();
    listener = newListener;
    listenerContext = context;
    // The wake-up is blocked while the watcher starts, so that it inherits
    // the block and a wake-up sent early waits for it; this thread then
    // takes it back, and keeps only the stop signals blocked.
    sigset_t withWakeUp = stopSet;
    sigaddset(&withWakeUp, kWakeUp);
    if (pthread_sigmask(SIG_BLOCK, &withWakeUp, &maskBefore) != 0) return 0;
    int started = pthread_create(&watcher, nullptr, Watch, nullptr) == 0;
    sigset_t kept = maskBefore;
    if (started) {
        sigaddset(&kept, SIGINT);
        sigaddset(&kept, SIGTERM);
        sigaddset(&kept, SIGHUP);
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    watching = started;
    return started;
}

void StopSignalsRelease() {
    if (!watching) return;
    releasing.store(1);
    pthread_kill(watcher, kWakeUp);
    pthread_join(watcher, nullptr);
    watching = 0;
    releasing.store(0);
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

int StopAsked() { return asked.load(); }

void StopEndProcess() {
    TerminalRestore();  // a screen that holds the terminal gives it back first
    int number = asked.load();
    if (number == 0) number = SIGTERM;
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);  // its default action ends the process here
}
