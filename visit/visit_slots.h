// Where visits run: a plan handed in runs by its deadline, and its record
// comes back. The exporter waits on one plan per request, a round on a
// list's worth; neither knows what runs them (visit/visit_threads.h runs
// each on a thread of its own; a loop of many visits could stand here too).
#ifndef VISIT_VISIT_SLOTS_H
#define VISIT_VISIT_SLOTS_H

#include <stdint.h>

#include "visit/record.h"
#include "visit/visit.h"
#include "visit/visit_plan.h"

enum SlotState {
    kSlotQueued,    // handed in, not begun
    kSlotRunning,   // begun, not ended
    kSlotEnded,     // its record is filled
    kSlotNotBegun,  // its deadline came before a slot was free
};

// What Submit returns instead of a ticket.
enum { kNoRoom = -1, kSlotsStopped = -2 };

// The exporter's probes at once when -j does not say.
enum { kProbesAtOnceAsAlways = 64 };

const uint64_t kAwaitAtOnce = 1;  // Await's untilUs: a time long past, so it returns at once

class VisitSlots {
public:
    // Makes room for atOnce visits at a time; returns how many it made,
    // fewer when the system gives no more, 0 when the caller's thread is to
    // run each visit as it awaits it. Once, before the first Submit, with
    // the stop signals caught or blocked, so that nothing started here takes one.
    virtual int Start(int atOnce) = 0;
    // Before the process starts any thread, the stop signals' too: what
    // Start will need for atOnce visits that costs less made now.
    virtual void Prepare(int atOnce) { (void)atOnce; }
    // Says once on stderr why Start made only `made` of `asked`.
    virtual void SayShortfall(int made, int asked) = 0;
    // Hands the plan in: a ticket (>= 0), or kNoRoom when no room came free
    // by the plan's deadline, or kSlotsStopped. Its visit begins once a slot
    // is free, in the order plans came, unless the deadline came first.
    // Every end nudges the stop wait (platform/stop_wait.h), so that a
    // caller waiting there for something else wakes to look.
    virtual int Submit(const VisitPlan& plan) = 0;
    // How many tickets a caller may hold at once without waiting in Submit.
    virtual int Room() const = 0;
    // The ticket's state once it ended or was not begun, a stop came, or
    // untilUs (MonotonicUs; 0: no such time; kAwaitAtOnce: now) passed. A
    // visit still queued at its start-by time is not begun.
    virtual SlotState Await(int ticket, uint64_t untilUs) = 0;
    // The visit is no longer wanted: one queued is not begun, one running
    // ends at its next wait, as a stop ends it. Safe from any thread.
    virtual void Cut(int ticket) = 0;
    // What the visit has told so far, for one a stop cut short.
    virtual const VisitMarks& Marks(int ticket) = 0;
    // Gives the ticket back, the record into `record` when it ended
    // (nullptr: not wanted); a visit still running is never given back.
    virtual void Release(int ticket, VisitRecord* record) = 0;
    // Every wait returns at once, and no visit begins after it. Safe from any thread.
    virtual void Stop() = 0;
    virtual int Stopped() = 0;
    // Once the visits are done: ends what Start started, and waits for it.
    virtual void End() = 0;

protected:
    ~VisitSlots() {}
};

// Start, saying on stderr when fewer than atOnce could be made and
// sayShortfall (-j asked for them). Returns how many were.
int StartSlots(VisitSlots* slots, int atOnce, int sayShortfall);

enum VisitOutcome {
    kVisitDone,      // the record is filled
    kVisitNoSlot,    // no slot was free before the plan's start-by time
    kVisitStopped,   // a stop came first
    kVisitUnwanted,  // whoever asked stopped wanting it: not begun, or cut short and ended
};

// Asked, while one plan is waited for, whether its record is still wanted.
class VisitWanted {
public:
    // Nonzero while whoever asked for the visit waits for it; asked every
    // kWantedLookMs from the waiting thread.
    virtual int Wanted() = 0;

protected:
    ~VisitWanted() {}
};

enum { kWantedLookMs = 100 };

// One plan, waited for; one no longer wanted (wanted nullptr: wanted to
// its end) is cut, and its slot is free as soon as it ends. Safe from any
// number of threads at once.
VisitOutcome VisitOnce(VisitSlots* slots, const VisitPlan& plan, VisitRecord* record, VisitWanted* wanted = nullptr);

#endif
