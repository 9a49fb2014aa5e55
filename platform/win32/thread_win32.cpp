#include <process.h>
#include <windows.h>

#include <mutex>

#include "platform/thread.h"

namespace {

struct Slot {
    HANDLE thread;
    ThreadBody body;
    void* context;
    int used;
};

Slot slots[kThreadsMax];
std::mutex slotLock;

// _beginthreadex, not CreateThread: the C runtime then sets up what it keeps per thread.
unsigned __stdcall Run(void* slot) {
    Slot* self = static_cast<Slot*>(slot);
    self->body(self->context);
    return 0;
}

}  // namespace

int ThreadStart(ThreadBody body, void* context) {
    std::lock_guard<std::mutex> hold(slotLock);
    for (int i = 0; i < kThreadsMax; ++i) {
        if (slots[i].used) continue;
        slots[i].body = body;
        slots[i].context = context;
        uintptr_t started = _beginthreadex(nullptr, 0, Run, &slots[i], 0, nullptr);
        if (started == 0) return -1;
        slots[i].thread = reinterpret_cast<HANDLE>(started);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void ThreadJoin(int thread) {
    if (thread < 0 || thread >= kThreadsMax) return;
    HANDLE joined;
    {
        std::lock_guard<std::mutex> hold(slotLock);
        if (!slots[thread].used) return;
        joined = slots[thread].thread;
    }
    WaitForSingleObject(joined, INFINITE);
    CloseHandle(joined);
    std::lock_guard<std::mutex> hold(slotLock);
    slots[thread].used = 0;
}
