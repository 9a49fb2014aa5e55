#include "cli/watch_mode.h"

#include "cli/watch_schedule.h"
#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "report/watch_stats.h"

namespace {

WatchStats stats;
VisitRecord latest[kServerCountMax];  // every server's latest visit, for a writer of the whole round

// One round's visits, each handed on with the server's previous one as it
// and every one before it ended, then counted.
class WatchRound : public RoundListener {
public:
    WatchRound(VisitWriter* writer, WatchKeys* keys, uint64_t roundStartMs)
        : writer_(writer), keys_(keys), roundStartMs_(roundStartMs) {}
    VisitProgress* BeginVisit(int index) override { return writer_->BeginVisit(index); }
    int WaitsItself() override { return keys_ != nullptr; }
    // To the millisecond after the round's deadline, so that the wait never wakes just before it.
    void Wait(uint64_t deadlineUs) override {
        keys_->Wait(deadlineUs != 0 ? (deadlineUs + 999) / 1000 : kNoDeadlineMs);
    }
    void EndVisit(int index, const VisitRecord& record) override {
        writer_->EndVisit(index, record, stats.Previous(index));
        stats.Add(index, record, roundStartMs_);
        latest[index] = record;
    }

private:
    VisitWriter* writer_;
    WatchKeys* keys_;
    uint64_t roundStartMs_;
};

// One round, handed on in list order; 0 when a stop cut it short, after
// handing on the visits that had ended.
int RunWatchRound(const RunSettings& settings, const char* channel, const WatchPlan& plan) {
    uint64_t roundStartMs = MonotonicMs();
    WatchRound listener(plan.writer, plan.keys, roundStartMs);
    VisitOrder order = {&settings, channel, plan.log, RoundDeadlineUs(settings)};
    if (!plan.pool->RunRound(order, &listener, 0) || StopWaitAsked()) return 0;
    stats.EndRound();
    VisitsReport report = {channel,
                           settings.servers.entries,
                           latest,
                           settings.servers.count,
                           settings.readWholeList,
                           MonotonicMs() - roundStartMs,
                           WallClockUnixMs(),
                           settings.maxTimeMs};
    plan.writer->EndRound(report, &stats);
    return 1;
}

}  // namespace

void RunWatch(const RunSettings& settings, const char* channel, const WatchPlan& plan) {
    stats.Reset();
    WatchSchedule schedule;
    schedule.Start(MonotonicMs(), plan.intervalMs);
    for (uint64_t round = 1;; ++round) {
        if (!RunWatchRound(settings, channel, plan)) break;
        if (plan.rounds != 0 && round >= plan.rounds) break;
        int stopped = plan.keys != nullptr ? plan.keys->SleepToNextRound(&schedule)
                                           : SleepUntilMs(schedule.NextDue(MonotonicMs()));
        if (stopped) break;
    }
    plan.writer->EndRun(&stats);
}
