// Stop requests on Windows: console control events. The system calls the
// handler on a thread of its own, which is the one place they are taken.
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace {

const DWORD kHoldMs = 10000;  // how long the handler keeps the process for the scan to finish its output

std::atomic<int> asked(0);
StopListener listener = nullptr;
void* listenerContext = nullptr;
int catching = 0;

BOOL WINAPI OnControl(DWORD event) {
    int none = 0;
    // A second event while the first is being handled: the default handler ends the process.
    if (!asked.compare_exchange_strong(none, static_cast<int>(event) + 1)) return FALSE;
    if (listener != nullptr) listener(listenerContext);
    // After a close, logoff or shutdown event the system ends the process as
    // soon as the handler returns; the scan ends it itself well before this.
    Sleep(kHoldMs);
    return FALSE;
}

}  // namespace

int StopSignalsCatch(StopListener newListener, void* context) {
    if (catching) return 1;
    listener = newListener;
    listenerContext = context;
    catching = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
    return catching;
}

void StopSignalsRelease() {
    if (!catching) return;
    SetConsoleCtrlHandler(OnControl, FALSE);
    catching = 0;
}

int StopAsked() { return asked.load(); }

void StopEndProcess() {
    // The status the default handler gives a process that Ctrl+C ends.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
