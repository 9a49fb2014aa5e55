/*
 * Keeps running figures and the last visit for each server, in two arrays of the same length that
 * Reset must make before the other calls. Add updates the figures, then overwrites the last visit,
 * so a caller comparing the two reads Previous first.
 */
#include "report/watch_stats.h"

#include <new>

#include "report/result_kinds.h"

WatchStats::~WatchStats() {
    delete[] stats_;
    delete[] previous_;
}

int WatchStats::Reset(int servers) {
    rounds_ = 0;
    if (servers > room_) {
        delete[] stats_;
        delete[] previous_;
        stats_ = new (std::nothrow) ServerWatchStats[static_cast<size_t>(servers)];
        previous_ = new (std::nothrow) VisitRecord[static_cast<size_t>(servers)];
        // If either array could not be made, the room is 0, so a later Reset for one or more
        // servers tries again.
        room_ = stats_ != nullptr && previous_ != nullptr ? servers : 0;
        if (room_ == 0) return 0;
    }
    // Zeroing rounds also hides old visits, since Previous goes by that count.
    for (int i = 0; i < servers; ++i) stats_[i] = ServerWatchStats();
    return 1;
}

const VisitRecord* WatchStats::Previous(int server) const {
    return stats_[server].rounds > 0 ? &previous_[server] : nullptr;
}

void WatchStats::Add(int server, const VisitRecord& visit, uint64_t roundStartMs) {
    ServerWatchStats& s = stats_[server];
    ++s.rounds;
    int slot = static_cast<int>(visit.result);
    if (slot >= 0 && slot < static_cast<int>(kResultKindEnd)) ++s.byResult[slot];
    if (Reached(visit)) ++s.reached;
    if (visit.result == kResultOperator) {
        ++s.withOperator;
        if (s.hasOpenRun) {
            // A run from a round started at 1000 to one started at 61000 lasts 60000 ms.
            uint64_t run = roundStartMs - s.openRunStartMs;
            if (run > s.longestRunMs) s.longestRunMs = run;
            s.hasOpenRun = 0;
        }
    } else if (!s.hasOpenRun) {
        s.hasOpenRun = 1;
        s.openRunStartMs = roundStartMs;
    }
    if (visit.answerUs != kNoDuration) {
        if (s.answers == 0 || visit.answerUs < s.answerMinUs) s.answerMinUs = visit.answerUs;
        if (s.answers == 0 || visit.answerUs > s.answerMaxUs) s.answerMaxUs = visit.answerUs;
        s.answerSumUs += visit.answerUs;
        ++s.answers;
    }
    previous_[server] = visit;
}

uint64_t WatchStats::LongestRunMs(int server, uint64_t endMs) const {
    const ServerWatchStats& s = stats_[server];
    // The comparison keeps the unsigned subtraction from wrapping when endMs is before the run's
    // start.
    uint64_t open = s.hasOpenRun && endMs > s.openRunStartMs ? endMs - s.openRunStartMs : 0;
    return open > s.longestRunMs ? open : s.longestRunMs;
}
