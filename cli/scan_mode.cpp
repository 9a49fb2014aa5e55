// The scan (cli/mode_table.h): every server once, its records to the format's
// writer in list order, then the round's end.
#include "cli/mode_table.h"

#include "cli/run.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "platform/wall_clock.h"
#include "visit/process_slots.h"
#include "visit/visit_round.h"

namespace {

// Each visit's console text to the writer, its record to the writer in list order.
class ScanRound : public RoundListener {
public:
    ScanRound(Run* run, VisitWriter* writer) : run_(run), writer_(writer) {}
    VisitProgress* BeginVisit(int index) override { return writer_->BeginVisit(index); }
    void EndVisit(int index, const VisitRecord& outcome) override {
        writer_->EndVisit(index, outcome, nullptr);
        ReportLogError(run_, run_->log.FirstError());
    }
    void Transcribed(int index, const Transcript& transcript) override {
        const RunSettings& s = run_->settings;
        run_->trace.WriteVisit(s.servers.entries[index].text, s.channel, transcript);
    }

private:
    Run* run_;
    VisitWriter* writer_;
};

VisitRound* Round() {
    static VisitRound round(ProcessSlots());
    return &round;
}

void StopTheVisits(void* slots) { static_cast<VisitSlots*>(slots)->Stop(); }

// Every visit that ended is written by now; the stop then ends the process
// as it would have. A file of -o is replaced only by a whole scan: it is left as it was.
void EndByStop(Run* run) {
    run->log.Close();
    run->outputFile.Discard();
    StopEndProcess();
}

// The visits, in list order; the scan's report once all have ended. Returns the writer's status.
int VisitEveryServer(Run* run, VisitWriter* writer) {
    VisitSlots& threads = *ProcessSlots();
    VisitRound& round = *Round();
    const RunSettings& s = run->settings;
    uint64_t startedMs = MonotonicMs();
    VisitPlan shared = RoundPlan(s, &run->log);
    threads.Prepare(RoundThreads(s));
    StopSignalsCatch(StopTheVisits, &threads);  // before any visit thread starts, so none takes a signal
    StartSlots(&threads, RoundThreads(s), s.parallel > 0);
    if (run->trace.IsOpen()) run->trace.Trace(&round, RingsNeeded(threads.Room(), s.servers.count));
    ScanRound listener(run, writer);
    RunRound(&round, s.servers, shared, &listener, 1);
    // After a stop the visits still running are left to the end of the process.
    if (StopAsked()) EndByStop(run);
    threads.End();
    StopSignalsRelease();
    VisitsReport scan = {s.channel,       s.servers.entries,         round.Records(),   s.servers.count,
                         s.readWholeList, MonotonicMs() - startedMs, WallClockUnixMs(), s.maxTimeMs};
    writer->EndRound(scan, nullptr);
    return writer->EndRun(nullptr);
}

}  // namespace

int RunScanMode(Run* run) {
    if (!QuietOutput(*run)) {
        const char banner[] = "opscan - who has channel operator status, server by server\n\n";
        WriteOut(banner, sizeof banner - 1);
    }
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitCannotStart);
    if (!ReadChannel(run)) {
        CloseOut();
        return kExitBadSetting;
    }
    if (!MakeRoundRoom(Round(), *run)) return FailureStatus(*run, kExitCannotStart);
    VisitWriter* writer = StartFormatWriter(run, nullptr);
    int written = VisitEveryServer(run, writer);
    if (!QuietOutput(*run) && !run->options.noWait) {
        printf("Enter any key to exit: ");
        FlushOut();
        ConsoleWaitForKey();
    }
    int finished = FinishOutput(run);
    return finished != kExitDone ? finished : written;
}
