// The times the slots wait by, shared by the threads and the loops.
#ifndef VISIT_SLOT_TIMES_H
#define VISIT_SLOT_TIMES_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include "visit/visit_plan.h"

// Nonzero once the MonotonicUs time us (0: none) has come.
int PastUs(uint64_t us);
// By when a queued visit must begin.
uint64_t StartByUs(const VisitPlan& plan);
// The earlier of two MonotonicUs times, 0 being none.
uint64_t EarlierUs(uint64_t a, uint64_t b);
// Waits on `changed` until untilUs, or without end when it is 0.
void WaitUntilUs(std::condition_variable* changed, std::unique_lock<std::mutex>* hold, uint64_t untilUs);

#endif
