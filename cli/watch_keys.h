// The keys of the live view, read by the watch's own waits beside its stop,
// never by the visit threads: q ends the watch as a stop signal does, r
// resets the view's history, p pauses after the round in flight and
// resumes on the schedule; the view scrolls and repaints itself. A change
// of the window's size, a SIGCONT, and a terminal that can no longer be
// written, are taken here too; in the background no key is read.
#ifndef CLI_WATCH_KEYS_H
#define CLI_WATCH_KEYS_H

#include <stdint.h>

#include "cli/watch_schedule.h"
#include "live/live_view.h"
#include "visit/visit_slots.h"

class WatchKeys {
public:
    WatchKeys(LiveView* view, VisitSlots* slots);

    // Waits for a visit's end, a stop, or until deadlineMs (kNoDeadlineMs:
    // none), acting on keys meanwhile; draws what is stale first.
    void Wait(uint64_t deadlineMs);

    // Sleeps until the next round is due on the schedule, or while paused
    // until p resumes it; 1 when a stop (a signal, q, a lost terminal) ended it.
    int SleepToNextRound(WatchSchedule* schedule);

private:
    void TakeKeys();
    void Stop();

    LiveView* view_;
    VisitSlots* slots_;
    int readInput_;
    int paused_ = 0;
};

#endif
