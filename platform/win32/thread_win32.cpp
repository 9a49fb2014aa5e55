#include <process.h>
#include <windows.h>

#include "platform/thread.h"
#include "platform/thread_slots.h"

namespace {

HANDLE handles[kThreadsMax];  // written by the starter before the number is handed out

// _beginthreadex, not CreateThread: the C runtime then sets up what it keeps per thread.
unsigned __stdcall Run(void* slot) {
    ThreadSlotRun(slot);
    return 0;
}

}  // namespace

int ThreadStart(ThreadBody body, void* context) {
    int i = ThreadSlotTake(body, context);
    if (i < 0) return -1;
    uintptr_t started = _beginthreadex(nullptr, 0, Run, ThreadSlotAt(i), 0, nullptr);
    if (started == 0) {
        ThreadSlotFree(i);
        return -1;
    }
    handles[i] = reinterpret_cast<HANDLE>(started);
    return i;
}

void ThreadJoin(int thread) {
    if (!ThreadSlotInUse(thread)) return;
    WaitForSingleObject(handles[thread], INFINITE);
    CloseHandle(handles[thread]);
    ThreadSlotFree(thread);
}
