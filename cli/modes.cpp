#include "cli/modes.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "cli/format_options.h"
#include "cli/server_entry.h"
#include "cli/servers_file.h"
#include "cli/settings.h"
#include "cli/watch_mode.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "serve/exporter.h"
#include "serve/pool_visits.h"
#include "visit/pool.h"

namespace {

VisitPool pool;
VisitRecord records[kServerCountMax];  // every visit's, for the writer at the scan's end

// Every format's writer writes through run->out: to standard output itself, or through -o's routing.
VisitWriter* StartTheWriter(Run* run, StartWriter start) {
    WriterSetup setup = {
        &run->settings,          run->channel,        ChosenThresholds(run->settings, run->options), &run->out,
        run->options.outputPath, run->options.watchMs};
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

void StopTheVisits(void*) { pool.Stop(); }

// The first stop wakes the watch wherever it waits; a second ends the
// process at once (platform/stop_signals.h).
void WakeTheWatch(void*) {
    StopWaitAsk();
    pool.Stop();
}

// Every visit that ended is written by now; the stop then ends the process
// as it would have. A file of -o is replaced only by a whole scan: it is left as it was.
void EndByStop(Run* run) {
    run->log.Close();
    run->outputFile.Discard();
    StopEndProcess();
}

// The visits, in list order; the scan's report once all have ended.
void VisitEveryServer(Run* run, VisitWriter* writer) {
    uint64_t startedMs = MonotonicMs();
    VisitOrder order = {&run->settings, run->channel, &run->log, RoundDeadlineUs(run->settings)};
    StopSignalsCatch(StopTheVisits, nullptr);  // before any visit thread starts, so none takes a signal
    pool.Start(run->settings);
    ScanRound round(run, writer);
    pool.RunRound(order, &round, 1);
    // After a stop the visits still running are left to the end of the process.
    if (StopAsked()) EndByStop(run);
    pool.End();
    StopSignalsRelease();
    ScanReport scan = {run->channel,
                       run->settings.servers,
                       records,
                       run->settings.serverCount,
                       run->settings.readWholeList,
                       MonotonicMs() - startedMs,
                       WallClockUnixMs(),
                       run->settings.maxTimeMs};
    writer->EndScan(scan, nullptr);
    writer->EndRun(nullptr);
}

}  // namespace

int RunScan(Run* run, StartWriter start) {
    if (!QuietOutput(*run)) {
        const char banner[] = "opscan - who has channel operator status, server by server\n\n";
        WriteOut(banner, sizeof banner - 1);
    }
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitSocketLibrary);
    if (!ReadChannel(run)) {
        CloseOut();
        return kExitBadSetting;
    }
    VisitWriter* writer = StartTheWriter(run, start);
    VisitEveryServer(run, writer);
    if (!QuietOutput(*run) && !run->options.noWait) {
        printf("Enter any key to exit: ");
        FlushOut();
        ConsoleWaitForKey();
    }
    int finished = FinishOutput(run);
    if (finished == kExitScanned && writer->OutputError() != 0) finished = kExitOutputLost;
    return finished != kExitScanned ? finished : writer->ExitStatus();
}

// A watch ended by a stop ends well: its summary is its last word.
void RunWatchMode(Run* run, StartWriter start) {
    if (!StartSocketLibrary(run)) _Exit(kExitSocketLibrary);
    if (!StopWaitOpen()) {
        fprintf(stderr, "opscan: cannot wait for a stop: %s\n", strerror(errno));
        _Exit(kExitNoStopWait);
    }
    StopSignalsCatch(WakeTheWatch, nullptr);  // before any visit thread starts, so none takes a signal
    if (!ReadChannel(run)) {
        CloseOut();
        _Exit(kExitBadSetting);
    }
    pool.Start(run->settings);
    VisitWriter* writer = StartTheWriter(run, start);
    if (run->options.format->replacesFileEachScan) {
        RouteOutput(nullptr);
        run->outputFile.Discard();
    } else if (run->outputFile.IsOpen() && !StreamOutputFile(run)) {
        _Exit(FailureStatus(*run, kExitBadSetting));
    }
    LiveView* view = writer->View();
    WatchKeys keys(view, &pool);
    WatchPlan plan = {
        run->options.watchMs, run->options.watchCount, &run->log, &pool, writer, view != nullptr ? &keys : nullptr};
    RunWatch(run->settings, run->channel, plan);
    int status = FinishOutput(run);
    _Exit(writer->OutputError() != 0 ? kExitOutputLost : status);
}

int RunExporterMode(Run* run) {
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitSocketLibrary);
    static PoolVisits visits(&pool, &run->settings, &run->log, kGuestLogon);
    const ScanOptions& o = run->options;
    ExporterPlan plan = {
        &run->settings,    o.channel,        o.listenAddress,    o.listenPort,      o.webConfigPath,
        o.serversFile,     o.allowAnyTarget, o.anyTargetAccount, o.timeoutOffsetMs, {ReadServerEntry, CheckChannel},
        ReadServersFileAt, &visits};
    int served = RunExporter(plan);
    pool.End();  // every probe has answered: the threads only wait for work
    int finished = FinishOutput(run);
    return served != 0 ? served : finished;
}
