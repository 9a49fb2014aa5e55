#include <pthread.h>

#include <mutex>

#include "platform/thread.h"

namespace {

struct Slot {
    pthread_t thread;
    ThreadBody body;
    void* context;
    int used;
};

Slot slots[kThreadsMax];
std::mutex slotLock;

void* Run(void* slot) {
    Slot* self = static_cast<Slot*>(slot);
    self->body(self->context);
    return nullptr;
}

}  // namespace

int ThreadStart(ThreadBody body, void* context) {
    std::lock_guard<std::mutex> hold(slotLock);
    for (int i = 0; i < kThreadsMax; ++i) {
        if (slots[i].used) continue;
        slots[i].body = body;
        slots[i].context = context;
        if (pthread_create(&slots[i].thread, nullptr, Run, &slots[i]) != 0) return -1;
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void ThreadJoin(int thread) {
    if (thread < 0 || thread >= kThreadsMax) return;
    pthread_t joined;
    {
        std::lock_guard<std::mutex> hold(slotLock);
        if (!slots[thread].used) return;
        joined = slots[thread].thread;
    }
    pthread_join(joined, nullptr);
    std::lock_guard<std::mutex> hold(slotLock);
    slots[thread].used = 0;
}
