#include "visit/slot_jobs.h"

#include <chrono>

#include "platform/clock.h"

int PastUs(uint64_t us) { return us != 0 && MonotonicUs() >= us; }

uint64_t StartByUs(const VisitPlan& plan) { return plan.startByUs != 0 ? plan.startByUs : plan.deadlineUs; }

uint64_t EarlierUs(uint64_t a, uint64_t b) { return a == 0 || (b != 0 && b < a) ? b : a; }

void WaitUntilUs(std::condition_variable* changed, std::unique_lock<std::mutex>* hold, uint64_t untilUs) {
    if (untilUs == 0) {
        changed->wait(*hold);
        return;
    }
    uint64_t now = MonotonicUs();
    changed->wait_for(*hold, std::chrono::microseconds(untilUs > now ? untilUs - now : 0));
}

SlotState AwaitSlotJob(SlotJob* job, const int* stopping, std::condition_variable* changed,
                       std::unique_lock<std::mutex>* hold, uint64_t untilUs) {
    for (;;) {
        if (job->state == kJobDone || job->state == kJobNotBegun || *stopping) break;
        if (job->state == kJobQueued && PastUs(StartByUs(job->plan))) {
            job->state = kJobNotBegun;
            break;
        }
        if (PastUs(untilUs)) break;
        uint64_t wakeUs = job->state == kJobQueued ? EarlierUs(untilUs, StartByUs(job->plan)) : untilUs;
        WaitUntilUs(changed, hold, wakeUs);
    }
    switch (job->state) {
        case kJobRunning: return kSlotRunning;
        case kJobDone: return kSlotEnded;
        case kJobNotBegun: return kSlotNotBegun;
        case kJobFree:
        case kJobQueued: break;
    }
    return kSlotQueued;
}
