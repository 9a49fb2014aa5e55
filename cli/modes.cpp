#include "cli/modes.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "cli/format_options.h"
#include "cli/run_settings.h"
#include "cli/watch_mode.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "serve/exporter.h"
#include "visit/visit_round.h"
#include "visit/visit_threads.h"

namespace {

VisitThreads threads;
VisitRound round(&threads);
VisitRecord records[kServerCountMax];  // every visit's, for the writer at the scan's end

// Every format's writer writes through run->out: to standard output itself, or through -o's routing.
VisitWriter* StartTheWriter(Run* run, StartWriter start, LiveView* view) {
    const RunSettings& s = run->settings;
    const RunOptions& o = run->options;
    WriterSetup setup = {&s.servers,
                         s.channel,
                         s.readWholeList,
                         s.parallel > 0,
                         o.warningGiven ? &o.warning : nullptr,
                         o.criticalGiven ? &o.critical : nullptr,
                         &run->out,
                         o.outputPath,
                         o.watchMs,
                         view};
    return start(setup);
}

// A round of the scan: each visit's console text to the writer, its record to the writer in list order.
class ScanRound : public RoundListener {
public:
    ScanRound(Run* run, VisitWriter* writer) : run_(run), writer_(writer) {}
    VisitProgress* BeginVisit(int index) override { return writer_->BeginVisit(index); }
    void EndVisit(int index, const VisitRecord& outcome) override {
        records[index] = outcome;
        writer_->EndVisit(index, outcome, nullptr);
        ReportLogError(run_, run_->log.FirstError());
    }

private:
    Run* run_;
    VisitWriter* writer_;
};

void StopTheVisits(void*) { threads.Stop(); }

// The first stop wakes the watch wherever it waits; a second ends the
// process at once (platform/stop_signals.h).
void WakeTheWatch(void*) {
    StopWaitAsk();
    threads.Stop();
}

// Every visit that ended is written by now; the stop then ends the process
// as it would have. A file of -o is replaced only by a whole scan: it is left as it was.
void EndByStop(Run* run) {
    run->log.Close();
    run->outputFile.Discard();
    StopEndProcess();
}

// The visits, in list order; the scan's report once all have ended. Returns the writer's status.
int VisitEveryServer(Run* run, VisitWriter* writer) {
    uint64_t startedMs = MonotonicMs();
    VisitPlan shared = RoundPlan(run->settings, &run->log);
    StopSignalsCatch(StopTheVisits, nullptr);  // before any visit thread starts, so none takes a signal
    StartSlots(&threads, RoundThreads(run->settings), run->settings.parallel > 0);
    ScanRound listener(run, writer);
    RunRound(&round, run->settings.servers, shared, &listener, 1);
    // After a stop the visits still running are left to the end of the process.
    if (StopAsked()) EndByStop(run);
    threads.End();
    StopSignalsRelease();
    VisitsReport scan = {run->settings.channel,       run->settings.servers.entries, records,
                         run->settings.servers.count, run->settings.readWholeList,   MonotonicMs() - startedMs,
                         WallClockUnixMs(),           run->settings.maxTimeMs};
    writer->EndRound(scan, nullptr);
    return writer->EndRun(nullptr);
}

}  // namespace

int RunScanMode(Run* run, StartWriter start) {
    if (!QuietOutput(*run)) {
        const char banner[] = "opscan - who has channel operator status, server by server\n\n";
        WriteOut(banner, sizeof banner - 1);
    }
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitCannotStart);
    if (!ReadChannel(run)) {
        CloseOut();
        return kExitBadSetting;
    }
    VisitWriter* writer = StartTheWriter(run, start, nullptr);
    int written = VisitEveryServer(run, writer);
    if (!QuietOutput(*run) && !run->options.noWait) {
        printf("Enter any key to exit: ");
        FlushOut();
        ConsoleWaitForKey();
    }
    int finished = FinishOutput(run);
    return finished != kExitDone ? finished : written;
}

// A watch ended by a stop ends well: its summary is its last word.
void RunWatchMode(Run* run, StartWriter start) {
    if (!StartSocketLibrary(run)) _Exit(kExitCannotStart);
    if (!StopWaitOpen()) {
        fprintf(stderr, "opscan: cannot wait for a stop: %s\n", strerror(errno));
        _Exit(kExitCannotStart);
    }
    StopSignalsCatch(WakeTheWatch, nullptr);  // before any visit thread starts, so none takes a signal
    if (!ReadChannel(run)) {
        CloseOut();
        _Exit(kExitBadSetting);
    }
    StartSlots(&threads, RoundThreads(run->settings), run->settings.parallel > 0);
    static LiveView view;  // drawn by the live view's writer, its keys read by the watch
    VisitWriter* writer = StartTheWriter(run, start, &view);
    if (run->options.format->replacesFileEachRound) {
        RouteOutput(nullptr);
        run->outputFile.Discard();
    }
    WatchKeys keys(&view, &threads);
    WatchPlan plan = {run->options.watchMs,           run->options.watchCount, &run->log, &round, writer,
                      view.IsOpen() ? &keys : nullptr};
    int written = RunWatch(run->settings, plan);
    int status = FinishOutput(run);
    _Exit(written != kExitDone ? written : status);
}

int RunExporterMode(Run* run) {
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitCannotStart);
    const RunSettings& s = run->settings;
    const RunOptions& o = run->options;
    ExporterPlan plan = {&run->settings.servers,
                         o.serversFile,
                         s.channel[0] != '\0' ? s.channel : nullptr,
                         &s.logon,
                         s.timeoutMs,
                         s.maxTimeMs,
                         &run->log,
                         &threads,
                         s.parallel > 0 ? s.parallel : kVisitThreadsMax,  // any probe may take any of them
                         o.listenAddress,
                         o.listenPort,
                         o.webConfigPath,
                         o.allowAnyTarget,
                         o.timeoutOffsetMs};
    int served = RunExporter(plan);
    threads.End();  // every probe has answered: the threads only wait for work
    int finished = FinishOutput(run);
    return served != 0 ? served : finished;
}
