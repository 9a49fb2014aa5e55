#include "visit/pool.h"

#include <stdio.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "platform/thread.h"
#include "platform/wall_clock.h"
#include "visit/visit.h"

namespace {

int PastUs(uint64_t us) { return us != 0 && MonotonicUs() >= us; }

int PastDeadline(const VisitOrder& visits) { return PastUs(visits.deadlineUs); }

// Waits on `changed` until untilUs, or without end when it is 0.
void WaitUntilUs(std::condition_variable* changed, std::unique_lock<std::mutex>* hold, uint64_t untilUs) {
    if (untilUs == 0) {
        changed->wait(*hold);
        return;
    }
    uint64_t now = MonotonicUs();
    changed->wait_for(*hold, std::chrono::microseconds(untilUs > now ? untilUs - now : 0));
}

void WaitUntil(std::condition_variable* changed, std::unique_lock<std::mutex>* hold, const VisitOrder& visits) {
    WaitUntilUs(changed, hold, visits.deadlineUs);
}

// By when a queued visit must begin.
uint64_t StartByUs(const VisitOrder& visits, const OneVisitTerms& terms) {
    return terms.startByUs != 0 ? terms.startByUs : visits.deadlineUs;
}

// The earlier of two MonotonicUs times, 0 being none.
uint64_t EarlierUs(uint64_t a, uint64_t b) { return a == 0 || (b != 0 && b < a) ? b : a; }

}  // namespace

uint64_t RoundDeadlineUs(const ScanSettings& settings) {
    return settings.maxTimeMs != 0 ? MonotonicUs() + settings.maxTimeMs * uint64_t{1000} : 0;
}

int VisitPool::Start(const ScanSettings& settings) {
    int wanted = settings.parallel > 0 ? settings.parallel : 1;
    if (wanted > settings.serverCount) wanted = settings.serverCount;
    while (threadCount_ < wanted) {
        seats_[threadCount_] = {this, threadCount_};
        int thread = ThreadStart(Work, &seats_[threadCount_]);
        if (thread < 0) break;
        threads_[threadCount_++] = thread;
    }
    if (threadCount_ < wanted && settings.parallel > 0) {
        fprintf(stderr, "opscan: could start only %d of %d visit threads\n", threadCount_, wanted);
    }
    return threadCount_;
}

void VisitPool::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
    }
    workToDo_.notify_all();
    changed_.notify_all();
}

void VisitPool::End() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = 1;
    }
    workToDo_.notify_all();
    for (int t = 0; t < threadCount_; ++t) ThreadJoin(threads_[t]);
    threadCount_ = 0;
}

void VisitPool::Work(void* seat) {
    Seat* self = static_cast<Seat*>(seat);
    self->pool->WorkOn(self->slot);
}

// Takes the oldest queued job, again and again, until End.
void VisitPool::WorkOn(int slot) {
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
int VisitPool::Begin(int job) {
    Job& j = jobs_[job];
    if (PastUs(StartByUs(j.visits, j.terms))) {
        j.state = kNotBegun;
        changed_.notify_all();
        return 0;
    }
    j.state = kRunning;
    j.startedMs = MonotonicMs();
    j.marks.startedUnixMs.store(WallClockUnixMs());  // the visit's own stamp follows at once
    j.marks.connectUs.store(kNoDuration);
    return 1;
}

void VisitPool::Finish(int job, int slot) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_[job].state = kDone;
        if (threadCount_ == 0 && slot == 0) hereBusy_ = 0;
    }
    changed_.notify_all();
    StopWaitNudge();
}

// Under lock_: the oldest queued job, or -1.
int VisitPool::NextQueued() const {
    int oldest = -1;
    for (int k = 0; k < kPoolJobsMax; ++k) {
        if (jobs_[k].state != kQueued) continue;
        if (oldest < 0 || jobs_[k].order < jobs_[oldest].order) oldest = k;
    }
    return oldest;
}

void VisitPool::RunJob(int job, int slot) {
    Job& j = jobs_[job];  // this thread's alone while it runs
    const ScanSettings& settings = *j.visits.settings;
    const ServerEntry& entry = settings.servers[j.index];
    OperatorScanClient& client = clients_[slot];
    client.SetChannel(j.visits.channel);
    client.WatchCut(&j.cut);
    client.SetLogOutput(nullptr);
    int logOpen = j.visits.log != nullptr && j.visits.log->IsOpen();
    if (logOpen || j.alsoLog != nullptr) {
        // Visits at once tell their lines apart by the server; in turn they need not.
        char prefix[kServerFieldSize + 3] = "";
        if (settings.parallel > 0) snprintf(prefix, sizeof prefix, "[%s] ", entry.text);
        logWriters_[slot].Attach(logOpen ? j.visits.log : nullptr, prefix, j.alsoLog);
        client.SetLogOutput(&logWriters_[slot]);
    }
    VisitProgress* progress = j.listener != nullptr ? j.listener->BeginVisit(j.index) : &quiet_;
    VisitServer(&client, settings, entry, j.visits.deadlineUs, progress, &j.record, &j.marks);
    progress->Flush();
}

// A free job queued for server `index`, or -1 when none is free before the deadline.
int VisitPool::TakeJob(const VisitOrder& visits, int index, RoundListener* listener, ChatLogOutput* alsoLog,
                       const OneVisitTerms* terms) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        for (int k = 0; k < kPoolJobsMax; ++k) {
            if (jobs_[k].state != kFree) continue;
            jobs_[k].state = kQueued;
            jobs_[k].order = queued_++;
            jobs_[k].visits = visits;
            jobs_[k].index = index;
            jobs_[k].listener = listener;
            jobs_[k].alsoLog = alsoLog;
            jobs_[k].terms = terms != nullptr ? *terms : OneVisitTerms();
            jobs_[k].cut.store(0);
            workToDo_.notify_one();
            return k;
        }
        if (stopping_ || PastDeadline(visits)) return -1;
        WaitUntil(&changed_, &hold, visits);
    }
}

// With no thread, the caller's thread visits, once no other caller's visit holds it.
void VisitPool::VisitHere(int job) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (stopping_ || jobs_[job].state != kQueued) return;
            if (!hereBusy_) break;
            if (PastDeadline(jobs_[job].visits)) return;  // Await marks it
            WaitUntil(&changed_, &hold, jobs_[job].visits);
        }
        if (!Begin(job)) return;
        hereBusy_ = 1;
    }
    RunJob(job, 0);
    Finish(job, 0);
}

// Until the job has ended, was not begun, or a stop came: its state then.
// A job still queued at its deadline is not begun.
VisitPool::JobState VisitPool::Await(int job) {
    std::unique_lock<std::mutex> hold(lock_);
    Job& j = jobs_[job];
    for (;;) {
        if (j.state == kDone || j.state == kNotBegun || stopping_) return j.state;
        if (j.state == kQueued && PastUs(StartByUs(j.visits, j.terms))) {
            j.state = kNotBegun;
            return j.state;
        }
        if (j.listener != nullptr && j.listener->WaitsItself()) {
            hold.unlock();
            j.listener->Wait(j.visits.deadlineUs);
            hold.lock();
        } else if (j.terms.wanted != nullptr && j.cut.load() == 0) {
            LookWanted(job, &hold);
        } else if (j.state == kQueued) {
            WaitUntilUs(&changed_, &hold, StartByUs(j.visits, j.terms));
        } else {
            changed_.wait(hold);
        }
    }
}

// Under lock_, for a single visit someone may stop wanting: waits a look's
// time at most, then asks. One not wanted is not begun, or is cut short.
void VisitPool::LookWanted(int job, std::unique_lock<std::mutex>* hold) {
    Job& j = jobs_[job];
    uint64_t lookUs = MonotonicUs() + kWantedLookMs * uint64_t{1000};
    WaitUntilUs(&changed_, hold, j.state == kQueued ? EarlierUs(lookUs, StartByUs(j.visits, j.terms)) : lookUs);
    if (j.state != kQueued && j.state != kRunning) return;
    hold->unlock();
    int wanted = j.terms.wanted->Wanted();
    hold->lock();
    if (wanted) return;
    j.cut.store(1);  // a visit running sees it at its next wait
    if (j.state == kQueued) j.state = kNotBegun;
}

void VisitPool::FreeJob(int job) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_[job].state = kFree;
    }
    changed_.notify_all();
}

// The record of a visit that no visit filled: one the deadline kept from
// beginning, or one a stop cut short, with what it had told so far.
void VisitPool::Unfilled(int job, VisitResult result, VisitRecord* made) {
    const Job& j = jobs_[job];
    BeginRecord(j.visits.settings->servers[j.index], result, made);
    made->listAsked = j.visits.settings->readWholeList;  // the same shape as every other record
    if (result == kResultNotVisited) {
        made->startedUnixMs = WallClockUnixMs();
        return;
    }
    made->startedUnixMs = j.marks.startedUnixMs.load();
    made->connectUs = j.marks.connectUs.load();
    made->elapsedMs = MonotonicMs() - j.startedMs;
}

// Hands on visit `index` as its job left it; a job still running is left to
// run. A visit not begun says so in its console text.
void VisitPool::HandOn(int index, int job, JobState state, int cutShort) {
    Job& j = jobs_[job];
    VisitRecord made;
    if (state == kDone) {
        j.listener->EndVisit(index, j.record);
    } else if (state == kNotBegun) {
        VisitProgress* progress = j.listener->BeginVisit(index);
        const char text[] = "Not visited: out of time\n";
        progress->Write(text, sizeof text - 1);
        progress->Flush();
        Unfilled(job, kResultNotVisited, &made);
        j.listener->EndVisit(index, made);
    } else if (state == kRunning) {
        if (!cutShort) return;
        Unfilled(job, kResultInterrupted, &made);
        j.listener->EndVisit(index, made);
        return;
    }
    FreeJob(job);
}

// A stop came while visit `from` ran or waited: that one and every later one as each stands.
void VisitPool::HandOnAfterStop(int from, int count, int cutShort) {
    for (int index = from; index < count; ++index) {
        int job = roundJobs_[index];
        if (job < 0) continue;
        JobState state;
        {
            std::lock_guard<std::mutex> hold(lock_);
            state = jobs_[job].state;
        }
        HandOn(index, job, state, cutShort);
    }
}

int VisitPool::RunRound(const VisitOrder& visits, RoundListener* listener, int cutShort) {
    int count = visits.settings->serverCount;
    for (int i = 0; i < count; ++i) roundJobs_[i] = TakeJob(visits, i, listener, nullptr);
    for (int i = 0; i < count; ++i) {
        if (roundJobs_[i] < 0) continue;  // a stop came before it was queued
        if (threadCount_ == 0) VisitHere(roundJobs_[i]);
        JobState state = Await(roundJobs_[i]);
        if (state == kDone || state == kNotBegun) {
            HandOn(i, roundJobs_[i], state, cutShort);
            continue;
        }
        HandOnAfterStop(i, count, cutShort);
        return 0;
    }
    return 1;
}

OneVisitEnd VisitPool::RunOne(const VisitOrder& visits, int index, VisitRecord* record, ChatLogOutput* alsoLog,
                              const OneVisitTerms* terms) {
    int job = TakeJob(visits, index, nullptr, alsoLog, terms);
    if (job < 0) {
        std::lock_guard<std::mutex> hold(lock_);
        return stopping_ ? kOneStopped : kOneNoSlot;
    }
    if (threadCount_ == 0) VisitHere(job);
    JobState state = Await(job);
    if (state == kRunning) return kOneStopped;  // left to run to its end, which frees nothing
    int unwanted = jobs_[job].cut.load() != 0;
    if (state == kDone) *record = jobs_[job].record;
    FreeJob(job);
    if (unwanted) return kOneUnwanted;
    if (state == kDone) return kOneVisited;
    return state == kNotBegun ? kOneNoSlot : kOneStopped;
}
