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
// and every one before it ended. They are counted once the round is
// whole: a round a stop cuts short counts for no server, so that every row
// of the summary counts the same rounds.
class WatchRound : public RoundListener {
public:
    WatchRound(VisitWriter* writer, WatchKeys* keys) : writer_(writer), keys_(keys) {}
    VisitProgress* BeginVisit(int index) override { return writer_->BeginVisit(index); }
    int WaitsItself() override { return keys_ != nullptr; }
    // To the millisecond after the round's deadline, so that the wait never wakes just before it.
    void Wait(uint64_t deadlineUs) override {
        keys_->Wait(deadlineUs != 0 ? (deadlineUs + 999) / 1000 : kNoDeadlineMs);
    }
    void EndVisit(int index, const VisitRecord& record) override {
        writer_->EndVisit(index, record, stats.Previous(index));
        latest[index] = record;
    }

private:
    VisitWriter* writer_;
    WatchKeys* keys_;
};

// One round, handed on in list order; 0 when a stop cut it short, after
// handing on the visits that had ended.
int RunRound(const ScanSettings& settings, const char* channel, const WatchPlan& plan) {
    uint64_t roundStartMs = MonotonicMs();
    WatchRound listener(plan.writer, plan.keys);
    VisitOrder order = {&settings, channel, plan.log, RoundDeadlineUs(settings)};
    if (!plan.pool->RunRound(order, &listener, 0) || StopWaitAsked()) return 0;
    for (int i = 0; i < settings.serverCount; ++i) stats.Add(i, latest[i], roundStartMs);
    stats.EndRound();
    ScanReport report = {channel,
                         settings.servers,
                         latest,
                         settings.serverCount,
                         settings.readWholeList,
                         MonotonicMs() - roundStartMs,
                         WallClockUnixMs(),
                         settings.maxTimeMs};
    plan.writer->EndScan(report, &stats);
    return 1;
}

}  // namespace

void RunWatch(const ScanSettings& settings, const char* channel, const WatchPlan& plan) {
    stats.Reset();
    WatchSchedule schedule;
    schedule.Start(MonotonicMs(), plan.intervalMs);
    for (uint64_t round = 1;; ++round) {
        if (!RunRound(settings, channel, plan)) break;
        if (plan.rounds != 0 && round >= plan.rounds) break;
        int stopped = plan.keys != nullptr ? plan.keys->SleepToNextRound(&schedule)
                                           : SleepUntilMs(schedule.NextDue(MonotonicMs()));
        if (stopped) break;
    }
    plan.writer->EndRun(&stats);
}
