// What a watch keeps of each server across rounds, in fixed storage: the
// previous visit, to compare the next one with, and the figures of the
// summary.
#ifndef REPORT_WATCH_STATS_H
#define REPORT_WATCH_STATS_H

#include <stdint.h>

#include "visit/record.h"
#include "visit/server_list.h"

enum { kWatchStatsFew = 64 };  // Reset's room when not told

struct ServerWatchStats {
    uint64_t rounds;        // visits written
    uint64_t reached;       // visits that reached their server (report/result_kinds.h)
    uint64_t withOperator;  // visits that found one
    int hasOpenRun;         // the latest visits found no operator
    uint64_t openRunStartMs;
    uint64_t longestRunMs;  // the longest run without an operator that ended
    uint64_t answers;       // visits with an answer time
    int64_t answerMinUs;
    int64_t answerMaxUs;
    int64_t answerSumUs;
    uint64_t byResult[kResultKindEnd];  // visits written, by their result
};

class WatchStats {
public:
    WatchStats() = default;
    ~WatchStats();
    // Forgets everything: the watch of a list of `servers` starts. Room for
    // them is made the first time, or for a longer list; 0 when it cannot be.
    int Reset(int servers = kWatchStatsFew);

    // A round ended whole; Rounds() counts them.
    void EndRound() { ++rounds_; }
    uint64_t Rounds() const { return rounds_; }

    // The server's previous visit, or nullptr before its first.
    const VisitRecord* Previous(int server) const;

    // Counts the server's visit of the round that started at roundStartMs
    // (monotonic), and keeps it as the server's previous visit.
    void Add(int server, const VisitRecord& visit, uint64_t roundStartMs);

    const ServerWatchStats& Of(int server) const { return stats_[server]; }

    // The longest run without an operator, an unfinished one ending at endMs:
    // from the start of its first round to the start of the round that found
    // one again.
    uint64_t LongestRunMs(int server, uint64_t endMs) const;

private:
    uint64_t rounds_ = 0;
    ServerWatchStats* stats_ = nullptr;
    VisitRecord* previous_ = nullptr;
    int room_ = 0;

    WatchStats(const WatchStats&);
    WatchStats& operator=(const WatchStats&);
};

#endif
