/*
 * Pairs each reserved slot with a pthread handle at the same index, so one number serves to start
 * and join.
 */
#include <pthread.h>

#include "platform/thread.h"
#include "platform/thread_slots.h"

namespace {

pthread_t handles[kThreadsMax];  // written by the starter before the number is handed out

void* Run(void* slot) {
    ThreadSlotRun(slot);
    return nullptr;
}

}  // namespace

int ThreadStart(ThreadBody body, void* context) {
    int i = ThreadSlotTake(body, context);
    if (i < 0) return -1;
    if (pthread_create(&handles[i], nullptr, Run, ThreadSlotAt(i)) != 0) {
        ThreadSlotFree(i);
        return -1;
    }
    return i;
}

void ThreadJoin(int thread) {
    if (!ThreadSlotInUse(thread)) return;
    pthread_join(handles[thread], nullptr);
    // Freed only after the join; until then no new start can overwrite this handle.
    ThreadSlotFree(thread);
}
