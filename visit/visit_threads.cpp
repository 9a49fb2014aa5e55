#include "visit/visit_threads.h"

#include <stdio.h>

#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "platform/thread.h"
#include "visit/slot_jobs.h"

namespace {

int PastDeadline(const VisitPlan& plan) { return PastUs(plan.deadlineUs); }

}  // namespace

int VisitThreads::Start(int atOnce) {
    if (atOnce > kVisitThreadsMax) atOnce = kVisitThreadsMax;
    while (threadCount_ < atOnce) {
        seats_[threadCount_] = {this, threadCount_};
        int thread = ThreadStart(Work, &seats_[threadCount_]);
        if (thread < 0) break;
        threads_[threadCount_++] = thread;
    }
    return threadCount_;
}

void VisitThreads::SayShortfall(int made, int asked) {
    fprintf(stderr, "opscan: could start only %d of %d visit threads\n", made, asked);
}

void VisitThreads::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
    }
    workToDo_.notify_all();
    changed_.notify_all();
}

int VisitThreads::Stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

void VisitThreads::End() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = 1;
    }
    workToDo_.notify_all();
    for (int t = 0; t < threadCount_; ++t) ThreadJoin(threads_[t]);
    threadCount_ = 0;
}

void VisitThreads::Work(void* seat) {
    Seat* self = static_cast<Seat*>(seat);
    self->threads->WorkOn(self->slot);
}

// Takes the oldest queued job, again and again, until End.
void VisitThreads::WorkOn(int slot) {
    for (;;) {
        int job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            workToDo_.wait(hold, [this] { return ending_ || (!stopping_ && NextQueued() >= 0); });
            if (ending_) return;
            job = NextQueued();
            if (!Begin(job)) continue;
        }
        RunJob(job, slot);
        Finish(job, slot);
    }
}

// Under lock_: the queued job begins, or is not begun past its deadline (0).
int VisitThreads::Begin(int job) {
    Job& j = jobs_[job];
    if (PastUs(StartByUs(j.plan))) {
        j.state = kJobNotBegun;
        changed_.notify_all();
        return 0;
    }
    j.state = kJobRunning;
    j.marks.Begin();
    return 1;
}

// This thread's alone while it runs.
void VisitThreads::RunJob(int job, int slot) {
    Job& j = jobs_[job];
    VisitRecord* into = j.plan.record != nullptr ? j.plan.record : &j.record;
    VisitServer(j.plan, &clients_[slot], &logWriters_[slot], into, &j.marks, &j.cut);
}

void VisitThreads::Finish(int job, int slot) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_[job].state = kJobDone;
        if (threadCount_ == 0 && slot == 0) hereBusy_ = 0;
    }
    changed_.notify_all();
    StopWaitNudge();
}

// Under lock_: the oldest queued job, or -1.
int VisitThreads::NextQueued() const {
    int oldest = -1;
    for (int k = 0; k < kVisitJobsMax; ++k) {
        if (jobs_[k].state != kJobQueued) continue;
        if (oldest < 0 || jobs_[k].order < jobs_[oldest].order) oldest = k;
    }
    return oldest;
}

int VisitThreads::Submit(const VisitPlan& plan) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        for (int k = 0; k < kVisitJobsMax; ++k) {
            if (jobs_[k].state != kJobFree) continue;
            jobs_[k].state = kJobQueued;
            jobs_[k].order = queued_++;
            jobs_[k].plan = plan;
            jobs_[k].cut.store(0);
            workToDo_.notify_one();
            return k;
        }
        if (stopping_) return kSlotsStopped;
        if (PastDeadline(plan)) return kNoRoom;
        WaitUntilUs(&changed_, &hold, plan.deadlineUs);
    }
}

// With no thread, the caller's thread visits, once no other caller's visit holds it.
void VisitThreads::VisitHere(int job) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (stopping_ || jobs_[job].state != kJobQueued) return;
            if (!hereBusy_) break;
            if (PastDeadline(jobs_[job].plan)) return;  // AwaitJob marks it
            WaitUntilUs(&changed_, &hold, jobs_[job].plan.deadlineUs);
        }
        if (!Begin(job)) return;
        hereBusy_ = 1;
    }
    RunJob(job, 0);
    Finish(job, 0);
}

SlotState VisitThreads::Await(int ticket, uint64_t untilUs) {
    if (threadCount_ == 0) VisitHere(ticket);
    std::unique_lock<std::mutex> hold(lock_);
    return AwaitSlotJob(&jobs_[ticket], &stopping_, &changed_, &hold, untilUs);
}

void VisitThreads::Cut(int ticket) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Job& j = jobs_[ticket];
        j.cut.store(1);  // a visit running sees it at its next wait
        if (j.state == kJobQueued) j.state = kJobNotBegun;
    }
    changed_.notify_all();
}

void VisitThreads::Release(int ticket, VisitRecord* record) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Job& j = jobs_[ticket];
        if (j.state == kJobRunning) return;
        const VisitRecord* filled = j.plan.record != nullptr ? j.plan.record : &j.record;
        if (record != nullptr && record != filled && j.state == kJobDone) *record = *filled;
        j.state = kJobFree;
    }
    changed_.notify_all();
}
