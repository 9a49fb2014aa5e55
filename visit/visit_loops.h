// Visit slots as a few loops (Linux): each loop thread steps the visits of
// many clients on one socket watch, so that thousands run at once on a
// handful of threads. Everything is sized once, at Start, from the visits
// asked for at once; the queued plans begin in the order they came.
#ifndef VISIT_VISIT_LOOPS_H
#define VISIT_VISIT_LOOPS_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "chat/client_loop.h"
#include "visit/log_sink.h"
#include "visit/operator_client.h"
#include "visit/record.h"
#include "visit/slot_jobs.h"
#include "visit/visit.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

enum {
    kVisitLoopsMax = 8,
    kVisitsPerLoopFew = 500,  // one loop steps this many within a few ms of one visit's time
    kBeginsPerPass = 64,      // visits begun between steps, so that the first wait no other
    kJobsWaitingMax = 64,     // plans queued beyond the visits at once
};

class VisitLoops : public VisitSlots {
public:
    ~VisitLoops();
    int Start(int atOnce) override;
    void Prepare(int atOnce) override;
    void SayShortfall(int made, int asked) override;
    int Submit(const VisitPlan& plan) override;
    int Room() const override { return jobCount_; }
    SlotState Await(int ticket, uint64_t untilUs) override;
    void Cut(int ticket) override;
    const VisitMarks& Marks(int ticket) override { return jobs_[ticket].marks; }
    void Release(int ticket, VisitRecord* record) override;
    void Stop() override;
    int Stopped() override;
    void End() override;

private:
    struct Job : SlotJob {
        int inQueue;  // in the ring still, whatever its state: freed once taken from it
        int loop;     // the loop it runs on, once begun
    };
    // A client of one loop, with what its visit needs between its steps.
    struct Seat : public OperatorClient {
        int job = -1;
        int receiving = 0;  // joined: the receive loop's steps run
        LogWriter logWriter;
        VisitUnderWay visit = {};
    };
    class Loop : public ClientLoopListener {
    public:
        ~Loop() {
            delete[] seats;
            delete[] freeSeats;
        }
        void Settled(ChatClient* client) override;

        VisitLoops* owner = nullptr;
        int number = 0;
        ClientLoop clients;
        Seat* seats = nullptr;
        int* freeSeats = nullptr;  // a stack of the seats not in use, the loop thread's alone
        int freeCount = 0;
        int thread = -1;
        int seatsFree = 0;               // guarded by the owner's lock_: seats no job holds
        int wakePending = 0;             // guarded by the owner's lock_
        std::atomic<int> cutPending{0};  // a visit of this loop was cut
    };

    static void Work(void* loop);
    int OpenLoop(Loop* loop, int number, int capacity);
    void WorkOn(Loop* loop);
    int TakeQueued(Loop* loop, int* taken, int room);
    void BeginJob(Loop* loop, int job);
    VisitRecord* FilledBy(int job) {
        return jobs_[job].plan.record != nullptr ? jobs_[job].plan.record : &ownRecords_[job];
    }
    void Finish(Loop* loop, Seat* seat);
    void WakeLoopsWithRoom();

    Loop* loops_ = nullptr;
    int loopCount_ = 0;
    Job* jobs_ = nullptr;
    // A record for each job whose plan brings none: never touched, so never
    // resident, where every plan brings its own (a round's).
    VisitRecord* ownRecords_ = nullptr;
    int jobCount_ = 0;

    std::mutex lock_;
    std::condition_variable changed_;  // a job began, ended or was freed, or a stop came: for the waiters
    // Guarded by lock_:
    int* queue_ = nullptr;  // a ring of the queued jobs, oldest first
    int queueHead_ = 0;
    int queueLength_ = 0;
    int* freeJobs_ = nullptr;  // a stack of the jobs free
    int freeJobCount_ = 0;
    int stopping_ = 0;
    int ending_ = 0;
    int descriptorsShort_ = 0;  // Start made fewer because of the descriptor limit
};

#endif
