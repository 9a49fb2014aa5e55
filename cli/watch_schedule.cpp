/*
 * Steps a slot number along the grid of due times; Start must come before NextDue.
 */
#include "cli/watch_schedule.h"

void WatchSchedule::Start(uint64_t startMs, uint64_t intervalMs) {
    startMs_ = startMs;
    intervalMs_ = intervalMs > 0 ? intervalMs : 1;
    slot_ = 0;
}

uint64_t WatchSchedule::NextDue(uint64_t nowMs) {
    uint64_t next = slot_ + 1;
    uint64_t passed = nowMs > startMs_ ? (nowMs - startMs_) / intervalMs_ : 0;  // the latest grid point reached
    // From slot 0, 3500 ms into a 1000 ms grid gives slot 3, already due.
    if (passed > next) next = passed;
    slot_ = next;
    return startMs_ + intervalMs_ * next;
}
