#include "visit/visit_loops.h"

#include <stdio.h>

#include <new>
#include <thread>

#include "platform/clock.h"
#include "platform/descriptor_limit.h"
#include "platform/stop_wait.h"
#include "platform/thread.h"
#include "visit/slot_jobs.h"

namespace {

// Descriptors beside one socket per visit and those open at the start
// (the standard three, the log, the output file, the stop pipes): a
// temporary file to replace the output with and the exporter's listener;
// each loop adds its watch and its wake.
const int kDescriptorsLater = 2;
const int kDescriptorsAmple = 64 + 2 * kVisitLoopsMax;  // more than a run holds beside its visits' sockets

int LoopsFor(int atOnce) {
    int wanted = (atOnce + kVisitsPerLoopFew - 1) / kVisitsPerLoopFew;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    int most = cores > 0 && cores < kVisitLoopsMax ? cores : kVisitLoopsMax;
    if (wanted > most) wanted = most;
    return wanted > 0 ? wanted : 1;
}

// How many visits at once the descriptor limit leaves room for, raised as far as it goes.
int VisitsDescriptorsAllow(int atOnce, int loops) {
    int now = RaiseDescriptorLimit(0);
    if (now == 0 || now >= atOnce + kDescriptorsAmple) return atOnce;  // unknown, or plenty: no need to count
    int beside = kDescriptorsLater + 2 * loops + DescriptorsOpen(now);
    int limit = RaiseDescriptorLimit(atOnce + beside);
    if (limit >= atOnce + beside) return atOnce;
    return limit - beside > 1 ? limit - beside : 1;
}

template <typename T>
T* Allocate(int count) {
    return new (std::nothrow) T[static_cast<size_t>(count)];
}

}  // namespace

VisitLoops::~VisitLoops() {
    delete[] loops_;
    delete[] jobs_;
    delete[] ownRecords_;
    delete[] queue_;
    delete[] freeJobs_;
}

int VisitLoops::Start(int atOnce) {
    if (loops_ != nullptr || atOnce < 1) return 0;
    int allowed = VisitsDescriptorsAllow(atOnce, LoopsFor(atOnce));
    descriptorsShort_ = allowed < atOnce;
    int loops = LoopsFor(allowed);
    jobCount_ = allowed + kJobsWaitingMax;
    loops_ = Allocate<Loop>(loops);
    jobs_ = Allocate<Job>(jobCount_);
    ownRecords_ = Allocate<VisitRecord>(jobCount_);  // left as it comes: a visit fills it whole
    queue_ = Allocate<int>(jobCount_);
    freeJobs_ = Allocate<int>(jobCount_);
    if (loops_ == nullptr || jobs_ == nullptr || ownRecords_ == nullptr || queue_ == nullptr || freeJobs_ == nullptr)
        return 0;
    for (int k = 0; k < jobCount_; ++k) {
        jobs_[k].state = kJobFree;
        jobs_[k].inQueue = 0;
        freeJobs_[k] = jobCount_ - 1 - k;  // the lowest jobs are used first
    }
    freeJobCount_ = jobCount_;
    int made = 0;
    for (int number = 0; number < loops; ++number) {
        int capacity = (allowed - made + (loops - number) - 1) / (loops - number);
        if (!OpenLoop(&loops_[number], number, capacity)) break;
        made += capacity;
        ++loopCount_;
    }
    return made;
}

int VisitLoops::OpenLoop(Loop* loop, int number, int capacity) {
    loop->owner = this;
    loop->number = number;
    loop->seats = Allocate<Seat>(capacity);
    loop->freeSeats = Allocate<int>(capacity);
    if (loop->seats == nullptr || loop->freeSeats == nullptr || !loop->clients.Open(capacity, loop)) return 0;
    for (int seat = 0; seat < capacity; ++seat) loop->freeSeats[seat] = capacity - 1 - seat;
    loop->freeCount = capacity;
    loop->seatsFree = capacity;
    loop->thread = ThreadStart(Work, loop);
    return loop->thread >= 0;
}

// A socket for each visit at once: the descriptor table made that large
// while the process has one thread costs nothing; grown by doubling once
// the loops run, it would hold every connect up for tens of ms each time.
void VisitLoops::Prepare(int atOnce) {
    if (atOnce < 1) return;
    RaiseDescriptorLimit(atOnce + kDescriptorsAmple);
    ReserveDescriptors(atOnce + kDescriptorsAmple);
}

void VisitLoops::SayShortfall(int made, int asked) {
    if (descriptorsShort_) {
        fprintf(stderr, "opscan: descriptors allow only %d of %d visits at once\n", made, asked);
    } else {
        fprintf(stderr, "opscan: could start only %d of %d visits at once\n", made, asked);
    }
}

void VisitLoops::Work(void* loop) {
    Loop* self = static_cast<Loop*>(loop);
    self->owner->WorkOn(self);
}

// Begins what is queued, a few at a time, and steps what runs, until End
// finds the loop empty. A cut steps every visit once, so that the one cut
// sees it at once; a stop is seen at each visit's next wait, as on a thread.
void VisitLoops::WorkOn(Loop* loop) {
    for (;;) {
        int taken[kBeginsPerPass];
        int count = TakeQueued(loop, taken, kBeginsPerPass);
        for (int i = 0; i < count; ++i) BeginJob(loop, taken[i]);
        int ending = 0;
        int more = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ending = ending_;
            more = !stopping_ && queueLength_ > 0 && loop->seatsFree > 0;
        }
        if (ending && loop->clients.Count() == 0) return;
        if (loop->cutPending.exchange(0)) loop->clients.StepEvery();
        loop->clients.RunOnce(more ? MonotonicUs() : 0);
    }
}

// Under lock_ from here: up to `room` queued jobs for the loop's free seats,
// each begun now or, past its start-by time, not begun.
int VisitLoops::TakeQueued(Loop* loop, int* taken, int room) {
    std::lock_guard<std::mutex> hold(lock_);
    loop->wakePending = 0;
    int count = 0;
    int notBegun = 0;
    while (!stopping_ && queueLength_ > 0 && count < room && loop->seatsFree > 0) {
        int job = queue_[queueHead_];
        queueHead_ = (queueHead_ + 1) % jobCount_;
        --queueLength_;
        Job& j = jobs_[job];
        j.inQueue = 0;
        if (j.state == kJobFree) freeJobs_[freeJobCount_++] = job;  // given back while queued
        if (j.state != kJobQueued) continue;                        // cut while queued
        if (PastUs(StartByUs(j.plan))) {
            j.state = kJobNotBegun;
            notBegun = 1;
            continue;
        }
        j.state = kJobRunning;
        j.loop = loop->number;
        --loop->seatsFree;
        j.marks.Begin();
        taken[count++] = job;
    }
    if (notBegun) changed_.notify_all();
    return count;
}

// On the loop's thread: the visit's first steps.
void VisitLoops::BeginJob(Loop* loop, int job) {
    Job& j = jobs_[job];
    Seat& seat = loop->seats[loop->freeSeats[--loop->freeCount]];
    seat.job = job;
    seat.receiving = 0;
    BeginVisit(j.plan, &seat, &seat.logWriter, FilledBy(job), &j.marks, &j.cut, &seat.visit);
    seat.BeginConnectAndJoin();
    loop->clients.Add(&seat);
}

// The client's steps ended: once joined, the receive loop's follow; else the visit ends.
void VisitLoops::Loop::Settled(ChatClient* client) {
    Seat* seat = static_cast<Seat*>(client);
    if (!seat->receiving) {
        JoinEnded(&seat->visit);
        if (seat->Joined()) {
            seat->receiving = 1;
            seat->BeginReceiveLoop();
            clients.Add(seat);
            return;
        }
    }
    EndVisit(&seat->visit, seat->receiving);
    owner->Finish(this, seat);
}

void VisitLoops::Finish(Loop* loop, Seat* seat) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_[seat->job].state = kJobDone;
        ++loop->seatsFree;
    }
    seat->job = -1;
    loop->freeSeats[loop->freeCount++] = static_cast<int>(seat - loop->seats);
    changed_.notify_all();
    StopWaitNudge();
}

// Under lock_: every loop with a free seat looks at the queue, each woken once per pass.
void VisitLoops::WakeLoopsWithRoom() {
    for (int k = 0; k < loopCount_; ++k) {
        Loop& loop = loops_[k];
        if (loop.wakePending || loop.seatsFree == 0) continue;
        loop.wakePending = 1;
        loop.clients.Wake();
    }
}

int VisitLoops::Submit(const VisitPlan& plan) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stopping_) return kSlotsStopped;
        if (freeJobCount_ > 0) {
            int job = freeJobs_[--freeJobCount_];
            Job& j = jobs_[job];
            j.state = kJobQueued;
            j.inQueue = 1;
            j.plan = plan;
            j.cut.store(0);
            queue_[(queueHead_ + queueLength_) % jobCount_] = job;
            ++queueLength_;
            WakeLoopsWithRoom();
            return job;
        }
        if (PastUs(plan.deadlineUs)) return kNoRoom;
        WaitUntilUs(&changed_, &hold, plan.deadlineUs);
    }
}

SlotState VisitLoops::Await(int ticket, uint64_t untilUs) {
    std::unique_lock<std::mutex> hold(lock_);
    return AwaitSlotJob(&jobs_[ticket], &stopping_, &changed_, &hold, untilUs);
}

void VisitLoops::Cut(int ticket) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Job& j = jobs_[ticket];
        j.cut.store(1);  // a visit running sees it at its next wait
        if (j.state == kJobQueued) j.state = kJobNotBegun;
        if (j.state == kJobRunning) {
            loops_[j.loop].cutPending.store(1);
            loops_[j.loop].clients.Wake();
        }
    }
    changed_.notify_all();
}

void VisitLoops::Release(int ticket, VisitRecord* record) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Job& j = jobs_[ticket];
        if (j.state == kJobRunning) return;
        const VisitRecord* filled = FilledBy(ticket);
        if (record != nullptr && record != filled && j.state == kJobDone) *record = *filled;
        // One still in the queue is skipped there once it is taken.
        if (!j.inQueue) freeJobs_[freeJobCount_++] = ticket;
        j.state = kJobFree;
    }
    changed_.notify_all();
}

void VisitLoops::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
        for (int k = 0; k < loopCount_; ++k) loops_[k].clients.Wake();
    }
    changed_.notify_all();
}

int VisitLoops::Stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

void VisitLoops::End() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = 1;
        for (int k = 0; k < loopCount_; ++k) loops_[k].clients.Wake();
    }
    for (int k = 0; k < loopCount_; ++k) ThreadJoin(loops_[k].thread);
    loopCount_ = 0;
}
