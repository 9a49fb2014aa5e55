// The visits of every mode: up to -j threads started once for the process,
// each with a client and a log writer of its own, or none, and then the
// caller's thread visits. Two calls use them: a round of every server, its
// records handed on in list order, and one visit waited for, which any
// number of threads may ask for at once. A round or a visit may have a
// deadline: a visit running then is closed and told as kResultTimeout,
// one not begun is not begun and told as kResultNotVisited, which says so
// in its console text.
#ifndef VISIT_POOL_H
#define VISIT_POOL_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include "visit/log_sink.h"
#include "visit/operator_client.h"
#include "visit/progress.h"
#include "visit/record.h"
#include "visit/settings.h"
#include "visit/visit.h"

// What the visits of one call share.
struct VisitOrder {
    const ScanSettings* settings;  // settings->parallel > 0: log lines carry the server
    const char* channel;
    LogSink* log;         // open or not
    uint64_t deadlineUs;  // MonotonicUs; 0: none
};

// What a round tells, and asks, of the caller.
// The end of a round that starts now, by --max-time (MonotonicUs; 0: none).
uint64_t RoundDeadlineUs(const ScanSettings& settings);

class RoundListener {
public:
    // On the visit's thread, just before visit `index` begins: where its
    // console text goes, flushed once the visit ended.
    virtual VisitProgress* BeginVisit(int index) = 0;
    // On the round's thread, in list order, as soon as visit `index` and
    // every one before it have ended.
    virtual void EndVisit(int index, const VisitRecord& record) = 0;
    // Nonzero when the round's thread is to wait for the next visit's end in
    // Wait, to act on something else meanwhile (the live view's keys),
    // rather than in the pool.
    virtual int WaitsItself() { return 0; }
    // Returns once a visit ended (each end nudges the stop wait,
    // platform/stop_wait.h), a stop was asked, deadlineUs (MonotonicUs; 0:
    // none) came, or sooner.
    virtual void Wait(uint64_t deadlineUs) { (void)deadlineUs; }

protected:
    ~RoundListener() {}
};

enum OneVisitEnd {
    kOneVisited,   // the record is filled
    kOneNoSlot,    // no thread was free before the deadline (or the single visit's start-by)
    kOneStopped,   // a stop came first
    kOneUnwanted,  // its caller stopped wanting it: not begun, or cut short and ended
};

// Asked, while a single visit is waited for, whether its record is still wanted.
class VisitWanted {
public:
    // Nonzero while whoever asked for the visit waits for it; asked every
    // kWantedLookMs from the waiting thread.
    virtual int Wanted() = 0;

protected:
    ~VisitWanted() {}
};

// What a single visit may ask beside its order.
struct OneVisitTerms {
    uint64_t startByUs;   // MonotonicUs: a visit not begun by then is not begun; 0: the deadline
    VisitWanted* wanted;  // nullptr: wanted to its end
};

enum { kWantedLookMs = 100 };

enum { kPoolJobsMax = kServerCountMax + kParallelMax };  // a whole round, and a single visit per thread

class VisitPool {
public:
    // Starts the threads the settings ask for (-j, or one to visit in turn),
    // at most one per server; says on stderr when -j was given and not all
    // started. Call once, with the stop signals caught. Returns how many started.
    int Start(const ScanSettings& settings);

    // A stop: every wait returns at once, and no visit begins after it. Safe from any thread.
    void Stop();

    // Visits every server of visits.settings once, listener->EndVisit for
    // each in list order. After a stop, the visits that had ended are
    // handed on, and with cutShort those still running as kResultInterrupted;
    // those are then left running. One round at a time. 1 when whole, 0 when stopped.
    int RunRound(const VisitOrder& visits, RoundListener* listener, int cutShort);

    // Visits server `index` and waits for its record; its log lines also go
    // to alsoLog, without the server's prefix (nullptr: the log alone). A
    // visit no longer wanted is cut short as a stop cuts it, and its thread
    // is free as soon as it ends. Safe from any thread.
    OneVisitEnd RunOne(const VisitOrder& visits, int index, VisitRecord* record, ChatLogOutput* alsoLog = nullptr,
                       const OneVisitTerms* terms = nullptr);

    // Ends the threads once their visits are done, and waits for them.
    void End();

private:
    enum JobState { kFree, kQueued, kRunning, kDone, kNotBegun };
    struct Job {
        JobState state;
        uint64_t order;  // jobs are begun in the order they were queued
        VisitOrder visits;
        int index;
        RoundListener* listener;  // nullptr: a single visit, no console text
        ChatLogOutput* alsoLog;   // a single visit's log lines also go here; nullptr: none
        OneVisitTerms terms;      // a single visit's; all 0 for a round's
        std::atomic<int> cut;     // raised once a single visit is no longer wanted
        uint64_t startedMs;
        VisitMarks marks;  // what another thread may read of it while it runs
        VisitRecord record;
    };
    struct Seat {
        VisitPool* pool;
        int slot;
    };

    static void Work(void* seat);
    void WorkOn(int slot);
    int TakeJob(const VisitOrder& visits, int index, RoundListener* listener, ChatLogOutput* alsoLog,
                const OneVisitTerms* terms = nullptr);
    int NextQueued() const;
    int Begin(int job);
    void RunJob(int job, int slot);
    void Finish(int job, int slot);
    void VisitHere(int job);
    JobState Await(int job);
    void LookWanted(int job, std::unique_lock<std::mutex>* hold);
    void FreeJob(int job);
    void Unfilled(int job, VisitResult result, VisitRecord* made);
    void HandOn(int index, int job, JobState state, int cutShort);
    void HandOnAfterStop(int from, int count, int cutShort);

    OperatorScanClient clients_[kParallelMax];  // one per thread: a visit shares nothing with another
    LogWriter logWriters_[kParallelMax];
    QuietProgress quiet_;
    Seat seats_[kParallelMax] = {};
    int threads_[kParallelMax] = {};
    int threadCount_ = 0;
    int roundJobs_[kServerCountMax] = {};

    std::mutex lock_;
    std::condition_variable workToDo_;  // a job was queued: one thread to take it
    std::condition_variable changed_;   // a job began, ended or was freed, or a stop came: for the waiters
    // Guarded by lock_:
    Job jobs_[kPoolJobsMax] = {};
    uint64_t queued_ = 0;
    int hereBusy_ = 0;  // with no thread: the caller's thread is visiting
    int stopping_ = 0;
    int ending_ = 0;
};

#endif
