// A round: every server of a list visited once through the slots, and each
// record handed on in list order as soon as it and every one before it
// ended. The scan is one round, a watch one per interval. A round has a
// deadline: a visit running then is closed and told as kResultTimeout, one
// not begun is not begun and told as kResultNotVisited, which says so in
// its console text.
#ifndef VISIT_VISIT_ROUND_H
#define VISIT_VISIT_ROUND_H

#include <stdint.h>

#include "visit/progress.h"
#include "visit/record.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

// What a round tells, and asks, of the caller.
class RoundListener {
public:
    // On the visit's thread, just before visit `index` begins: where its
    // console text goes, flushed once the visit ended.
    virtual VisitProgress* BeginVisit(int index) = 0;
    // On the round's thread, in list order, as soon as visit `index` and
    // every one before it have ended.
    virtual void EndVisit(int index, const VisitRecord& record) = 0;
    // Just after EndVisit, when the round keeps transcripts (TraceInto):
    // the visit's, unless a stop cut it short while it ran.
    virtual void Transcribed(int, const Transcript&) {}

protected:
    ~RoundListener() {}
};

enum RoundState { kRoundGoing, kRoundWhole, kRoundStopped };

// The end of a round that starts now, by --max-time (MonotonicUs; 0: none).
uint64_t RoundDeadlineUs(unsigned maxTimeMs);

class VisitRound {
public:
    explicit VisitRound(VisitSlots* slots) : slots_(slots) {}
    ~VisitRound();

    // Hands the list's visits to the slots, each the shared plan for its
    // entry, as many as the slots take at once; the rest follow as records
    // are handed on. The list and the listener outlive the round.
    void Begin(const ServerList& list, const VisitPlan& shared, RoundListener* listener);
    // Room for the plans and records of a list of `servers`, made once
    // before the first round; 0 when it cannot be had.
    int MakeRoom(int servers);
    // Each visit's record, filled in place, in list order: a visit's is
    // whole once it is handed on, and stays until the next round's visit.
    const VisitRecord* Records() const { return records_; }
    // Each visit writes its transcript into one of `rings`, at least as
    // many as the slots' Room(), which the visits in flight never outnumber;
    // nullptr: none. Before Begin; the rings outlive the rounds.
    void TraceInto(Transcript* rings, int count) {
        rings_ = rings;
        ringCount_ = count;
    }
    // Hands on every record that ended with every one before it, without
    // waiting (slots with no thread of their own may run a visit here).
    RoundState HandOnEnded();
    // Waits until the next visit in list order ends, or a stop comes.
    void AwaitNext();
    // After a stop: the visits that had ended are handed on, and with
    // cutShort those still running as kResultInterrupted; those are then left running.
    void HandOnAfterStop(int cutShort);

private:
    // Asks the listener for visit `index`'s console text once it begins.
    class Seat : public ProgressSource {
    public:
        void Take(RoundListener* listener, int index) {
            listener_ = listener;
            index_ = index;
        }
        VisitProgress* BeginVisit() override { return listener_->BeginVisit(index_); }

    private:
        RoundListener* listener_ = nullptr;
        int index_ = 0;
    };

    void SubmitMore();
    void HandOn(int index, SlotState state, int cutShort);
    void HandOnNotBegun(int index);

    VisitSlots* slots_;
    RoundListener* listener_ = nullptr;
    int count_ = 0;
    int submitted_ = 0;
    int handed_ = 0;
    Transcript* rings_ = nullptr;
    int ringCount_ = 0;
    int room_ = 0;
    VisitPlan* plans_ = nullptr;
    Seat* seats_ = nullptr;
    int* tickets_ = nullptr;
    VisitRecord* records_ = nullptr;

    VisitRound(const VisitRound&);
    VisitRound& operator=(const VisitRound&);
};

// A whole round on the caller's thread: Begin, then every record handed on.
// 1 when whole, 0 when a stop cut it short (HandOnAfterStop(cutShort)).
int RunRound(VisitRound* round, const ServerList& list, const VisitPlan& shared, RoundListener* listener, int cutShort);

#endif
