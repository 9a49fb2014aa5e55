// A watch (cli/mode_table.h): rounds of visits on a fixed schedule, each
// visit handed to the format's writer with the server's previous visit, each
// whole round with the counters since the start, and the end with them too;
// with --live, a screen whose keys the watch reads while it waits.
#include "cli/mode_table.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "cli/run.h"
#include "cli/watch_keys.h"
#include "cli/watch_schedule.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "report/watch_stats.h"
#include "visit/process_slots.h"
#include "visit/visit_round.h"

namespace {

struct WatchPlan {
    unsigned intervalMs;
    unsigned long rounds;  // 0: until a stop
    LogSink* log;          // the watch's log, open or not
    VisitRound* round;     // over slots started, and stopped by the stop that ends the watch
    VisitWriter* writer;   // the format's, for a watch
    WatchKeys* keys;       // the live view's keys, read while the watch waits; nullptr: none
    TraceOutput* trace;    // --trace: each visit's transcript; nullptr: none
};

WatchStats stats;

// One round's visits, each handed on with the server's previous one as it
// and every one before it ended. They are counted once the round is
// whole: a round a stop cuts short counts for no server, so that every row
// of the summary counts the same rounds.
class WatchRound : public RoundListener {
public:
    WatchRound(const RunSettings& settings, const WatchPlan& plan) : settings_(settings), plan_(plan) {}
    VisitProgress* BeginVisit(int index) override { return plan_.writer->BeginVisit(index); }
    void EndVisit(int index, const VisitRecord& record) override {
        plan_.writer->EndVisit(index, record, stats.Previous(index));
    }
    void Transcribed(int index, const Transcript& transcript) override {
        plan_.trace->WriteVisit(settings_.servers.entries[index].text, settings_.channel, transcript);
    }

private:
    const RunSettings& settings_;
    const WatchPlan& plan_;
};

// The round's records handed on as they end, the live view's keys read
// between them; 1 when whole, 0 when a stop cut it short.
int HandOnReadingKeys(VisitRound* round, WatchKeys* keys, uint64_t deadlineUs) {
    // To the millisecond after the round's deadline, so that the wait never wakes just before it.
    uint64_t deadlineMs = deadlineUs != 0 ? (deadlineUs + 999) / 1000 : kNoDeadlineMs;
    RoundState state;
    while ((state = round->HandOnEnded()) == kRoundGoing) keys->Wait(deadlineMs);
    if (state == kRoundWhole) return 1;
    round->HandOnAfterStop(0);
    return 0;
}

// One round, handed on in list order; 0 when a stop cut it short, after
// handing on the visits that had ended.
int RunWatchRound(const RunSettings& settings, const WatchPlan& plan) {
    uint64_t roundStartMs = MonotonicMs();
    WatchRound listener(settings, plan);
    VisitPlan shared = RoundPlan(settings, plan.log);
    int whole = 0;
    if (plan.keys != nullptr) {
        plan.round->Begin(settings.servers, shared, &listener);
        whole = HandOnReadingKeys(plan.round, plan.keys, shared.deadlineUs);
    } else {
        whole = RunRound(plan.round, settings.servers, shared, &listener, 0);
    }
    if (!whole || StopWaitAsked()) return 0;
    const VisitRecord* latest = plan.round->Records();  // every server's latest visit, for a writer of the whole round
    for (int i = 0; i < settings.servers.count; ++i) stats.Add(i, latest[i], roundStartMs);
    stats.EndRound();
    VisitsReport report = {settings.channel,       settings.servers.entries, latest,
                           settings.servers.count, settings.readWholeList,   MonotonicMs() - roundStartMs,
                           WallClockUnixMs(),      settings.maxTimeMs};
    plan.writer->EndRound(report, &stats);
    return 1;
}

// Rounds until plan.rounds are done or a stop is asked, then writer->EndRun,
// whose status it returns. Log errors stay in plan.log.
int RunWatch(const RunSettings& settings, const WatchPlan& plan) {
    stats.Reset(settings.servers.count);  // room made at the start: none is made here
    WatchSchedule schedule;
    schedule.Start(MonotonicMs(), plan.intervalMs);
    for (uint64_t round = 1;; ++round) {
        if (!RunWatchRound(settings, plan)) break;
        if (plan.rounds != 0 && round >= plan.rounds) break;
        int stopped = plan.keys != nullptr ? plan.keys->SleepToNextRound(&schedule)
                                           : SleepUntilMs(schedule.NextDue(MonotonicMs()));
        if (stopped) break;
    }
    return plan.writer->EndRun(&stats);
}

// The first stop wakes the watch wherever it waits; a second ends the
// process at once (platform/stop_signals.h).
void WakeTheWatch(void* slots) {
    StopWaitAsk();
    static_cast<VisitSlots*>(slots)->Stop();
}

}  // namespace

int RunWatchMode(Run* run) {
    VisitSlots& threads = *ProcessSlots();
    static VisitRound round(&threads);
    if (!StartSocketLibrary(run)) _Exit(kExitCannotStart);
    if (!StopWaitOpen()) {
        fprintf(stderr, "opscan: cannot wait for a stop: %s\n", strerror(errno));
        _Exit(kExitCannotStart);
    }
    threads.Prepare(RoundThreads(run->settings));
    StopSignalsCatch(WakeTheWatch, &threads);  // before any visit thread starts, so none takes a signal
    if (!ReadChannel(run)) {
        CloseOut();
        _Exit(kExitBadSetting);
    }
    if (!MakeRoundRoom(&round, *run) || !stats.Reset(run->settings.servers.count))
        _Exit(FailureStatus(*run, kExitCannotStart));
    StartSlots(&threads, RoundThreads(run->settings), run->settings.parallel > 0);
    static LiveView view;  // drawn by the live view's writer, its keys read by the watch
    VisitWriter* writer = StartFormatWriter(run, &view);
    if (run->options.format->replacesFileEachRound) {
        RouteOutput(nullptr);
        run->outputFile.Discard();
    } else if (run->outputFile.IsOpen() && !StreamOutputFile(run)) {
        _Exit(FailureStatus(*run, kExitBadSetting));
    }
    WatchKeys keys(&view, &threads);
    TraceOutput* trace = nullptr;
    if (run->trace.IsOpen()) {
        trace = &run->trace;
        trace->Trace(&round, RingsNeeded(threads.Room(), run->settings.servers.count));
    }
    WatchPlan plan = {run->options.watchMs,
                      run->options.watchCount,
                      &run->log,
                      &round,
                      writer,
                      view.IsOpen() ? &keys : nullptr,
                      trace};
    int written = RunWatch(run->settings, plan);
    int status = FinishOutput(run);
    _Exit(written != kExitDone ? written : status);
}
