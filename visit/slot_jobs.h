// What the threads and the loops keep alike of each plan handed in, and
// the times they wait by.
#ifndef VISIT_SLOT_JOBS_H
#define VISIT_SLOT_JOBS_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "visit/visit.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

enum SlotJobState { kJobFree, kJobQueued, kJobRunning, kJobDone, kJobNotBegun };

// A plan handed in, from its ticket to its release; guarded by the slots' lock.
struct SlotJob {
    SlotJobState state;
    VisitPlan plan;
    std::atomic<int> cut;  // raised once the visit is no longer wanted
    VisitMarks marks;      // what another thread may read of it while it runs
};

// Under `hold`, on `changed`: until the job has ended, was not begun,
// *stopping is raised or untilUs passed; its state then, as a ticket's. A
// job still queued at its start-by time is not begun.
SlotState AwaitSlotJob(SlotJob* job, const int* stopping, std::condition_variable* changed,
                       std::unique_lock<std::mutex>* hold, uint64_t untilUs);

// Nonzero once the MonotonicUs time us (0: none) has come.
int PastUs(uint64_t us);
// By when a queued visit must begin.
uint64_t StartByUs(const VisitPlan& plan);
// The earlier of two MonotonicUs times, 0 being none.
uint64_t EarlierUs(uint64_t a, uint64_t b);
// Waits on `changed` until untilUs, or without end when it is 0.
void WaitUntilUs(std::condition_variable* changed, std::unique_lock<std::mutex>* hold, uint64_t untilUs);

#endif
