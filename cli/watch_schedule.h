// When each round of a watch is due: on a fixed grid from round 1's start,
// so that rounds never drift, never overlap, and never make up for lost time.
#ifndef CLI_WATCH_SCHEDULE_H
#define CLI_WATCH_SCHEDULE_H

#include <stdint.h>

class WatchSchedule {
public:
    // Round 1 starts at startMs (monotonic); later ones on the grid
    // startMs + intervalMs * k.
    void Start(uint64_t startMs, uint64_t intervalMs);

    // Called when a round ends at nowMs: the time the next round is due,
    // which is nowMs or earlier when the round ran past it (start at once).
    // Grid points a late round ran past are skipped: only the latest of them
    // is taken, so one round follows, not a burst.
    uint64_t NextDue(uint64_t nowMs);

private:
    uint64_t startMs_ = 0;
    uint64_t intervalMs_ = 1;
    uint64_t slot_ = 0;  // the grid point of the round that ran last
};

#endif
