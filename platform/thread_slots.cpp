/*
 * Hands out the lowest free number under one lock and keeps its body and context for the new
 * thread to run.
 */
#include "platform/thread_slots.h"

#include <mutex>

namespace {

ThreadSlot slots[kThreadsMax];
int used[kThreadsMax];
std::mutex slotLock;

}  // namespace

int ThreadSlotTake(ThreadBody body, void* context) {
    std::lock_guard<std::mutex> hold(slotLock);
    for (int i = 0; i < kThreadsMax; ++i) {
        if (used[i]) continue;
        slots[i].body = body;
        slots[i].context = context;
        used[i] = 1;
        return i;
    }
    return -1;
}

int ThreadSlotInUse(int thread) {
    // The range check lets ThreadJoin accept the -1 of a failed start.
    if (thread < 0 || thread >= kThreadsMax) return 0;
    std::lock_guard<std::mutex> hold(slotLock);
    return used[thread];
}

void ThreadSlotFree(int thread) {
    std::lock_guard<std::mutex> hold(slotLock);
    used[thread] = 0;
}

ThreadSlot* ThreadSlotAt(int thread) { return &slots[thread]; }

void ThreadSlotRun(void* slot) {
    // Read without the lock: ThreadStart fills the slot before it creates the thread.
    ThreadSlot* self = static_cast<ThreadSlot*>(slot);
    self->body(self->context);
}
