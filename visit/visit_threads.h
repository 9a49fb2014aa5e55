// Visit slots as threads: up to kVisitThreadsMax started once for the
// process, each with a client and a log writer of its own, taking the
// queued plans in the order they came; with none, the caller's thread runs
// each visit as it awaits it, one at a time.
#ifndef VISIT_VISIT_THREADS_H
#define VISIT_VISIT_THREADS_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "visit/log_sink.h"
#include "visit/operator_client.h"
#include "visit/record.h"
#include "visit/slot_jobs.h"
#include "visit/visit.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

enum {
    kVisitThreadsMax = 64,
    kVisitJobsMax = 2 * kVisitThreadsMax,  // a plan running on every thread, and as many waiting
};

class VisitThreads : public VisitSlots {
public:
    int Start(int atOnce) override;
    void SayShortfall(int made, int asked) override;
    int Submit(const VisitPlan& plan) override;
    int Room() const override { return kVisitJobsMax; }
    SlotState Await(int ticket, uint64_t untilUs) override;
    void Cut(int ticket) override;
    const VisitMarks& Marks(int ticket) override { return jobs_[ticket].marks; }
    void Release(int ticket, VisitRecord* record) override;
    void Stop() override;
    int Stopped() override;
    void End() override;

private:
    struct Job : SlotJob {
        uint64_t order;  // jobs are begun in the order they were queued
        VisitRecord record;
    };
    struct Seat {
        VisitThreads* threads;
        int slot;
    };

    static void Work(void* seat);
    void WorkOn(int slot);
    int NextQueued() const;
    int Begin(int job);
    void RunJob(int job, int slot);
    void Finish(int job, int slot);
    void VisitHere(int job);

    OperatorClient clients_[kVisitThreadsMax];  // one per thread: a visit shares nothing with another
    LogWriter logWriters_[kVisitThreadsMax];
    Seat seats_[kVisitThreadsMax] = {};
    int threads_[kVisitThreadsMax] = {};
    int threadCount_ = 0;

    std::mutex lock_;
    std::condition_variable workToDo_;  // a job was queued: one thread to take it
    std::condition_variable changed_;   // a job began, ended or was freed, or a stop came: for the waiters
    // Guarded by lock_:
    Job jobs_[kVisitJobsMax] = {};
    uint64_t queued_ = 0;
    int hereBusy_ = 0;  // with no thread: the caller's thread is visiting
    int stopping_ = 0;
    int ending_ = 0;
};

#endif
