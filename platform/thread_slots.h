// The numbers ThreadStart hands out, kept the same way on every platform:
// each platform's file holds only its native handles beside them.
#ifndef PLATFORM_THREAD_SLOTS_H
#define PLATFORM_THREAD_SLOTS_H

#include "platform/thread.h"

struct ThreadSlot {
    ThreadBody body;
    void* context;
};

// A free number with body and context in its slot, or -1 when all are taken.
// The number stays reserved until ThreadSlotFree.
int ThreadSlotTake(ThreadBody body, void* context);
// Nonzero while the number is reserved.
int ThreadSlotInUse(int thread);
void ThreadSlotFree(int thread);
// What the new thread runs; the slot is the thread's argument.
ThreadSlot* ThreadSlotAt(int thread);
void ThreadSlotRun(void* slot);

#endif
