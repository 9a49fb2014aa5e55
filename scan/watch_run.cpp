#include "scan/watch_run.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/first_error.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "scan/file_output.h"
#include "scan/report/prometheus_metrics.h"
#include "scan/scan_output.h"
#include "scan/watch_change.h"
#include "scan/watch_json.h"
#include "scan/watch_lines.h"
#include "scan/watch_schedule.h"
#include "scan/watch_stats.h"
#include "text/bounded_text.h"

namespace {

WatchStats stats;
FileOutput metricsFile;
PrometheusMetricsWriter metricsWriter;                     // the metrics format's writer, as a single scan has it
uint64_t visitCounts[kServerCountMax * kResultKindCount];  // opscan_visits_total, as the writer reads them
const size_t kLineSize = static_cast<size_t>(kWatchJsonLineSize) > static_cast<size_t>(kChangeLineSize)
                             ? static_cast<size_t>(kWatchJsonLineSize)
                             : static_cast<size_t>(kChangeLineSize);
char line[kLineSize];                 // a JSON line or a change line, whichever is the longer
VisitRecord latest[kServerCountMax];  // every server's latest visit, for the metrics

// Writes server i's visit when round 1 or a change calls for it, then counts it.
void WriteVisit(const ScanSettings& settings, const char* channel, const WatchPlan& plan, int i,
                const VisitRecord& visit, uint64_t round, uint64_t roundStartMs) {
    latest[i] = visit;
    const VisitRecord* previous = stats.Previous(i);
    int written = plan.metricsPath == nullptr && (previous == nullptr || VisitChanged(*previous, visit));
    if (written) {
        size_t length;
        if (plan.json) {
            length = FormatJsonLine(line, sizeof line, settings.servers[i], channel, visit);
            length = AddWatchFields(line, sizeof line, length, round, previous, plan.all);
        } else {
            length = FormatChangeLine(line, sizeof line, settings.servers[i].text, visit, previous, plan.all);
        }
        WriteOut(line, length);
        FlushOut();
    }
    stats.Add(i, visit, roundStartMs);
}

// One round's visits, each written as it and every one before it ended.
class WatchRound : public RoundListener {
public:
    WatchRound(const ScanSettings& settings, const char* channel, const WatchPlan& plan, uint64_t round,
               uint64_t roundStartMs)
        : settings_(settings), channel_(channel), plan_(plan), round_(round), roundStartMs_(roundStartMs) {}
    VisitProgress* BeginVisit(int) override { return &quiet_; }  // a watch writes its own lines, never the console text
    void EndVisit(int index, const VisitRecord& record) override {
        WriteVisit(settings_, channel_, plan_, index, record, round_, roundStartMs_);
    }

private:
    const ScanSettings& settings_;
    const char* channel_;
    const WatchPlan& plan_;
    uint64_t round_;
    uint64_t roundStartMs_;
    QuietProgress quiet_;
};

// One round's visits, written in list order; 0 when a stop cut it short,
// after writing the visits that had ended.
int RunRound(const ScanSettings& settings, const char* channel, const WatchPlan& plan, uint64_t round,
             uint64_t roundStartMs) {
    WatchRound listener(settings, channel, plan, round, roundStartMs);
    VisitOrder order = {&settings, channel, plan.log, 0};
    return plan.pool->RunRound(order, &listener, 0) && !StopWaitAsked();
}

// The metrics of the round that just ended, with the counters since the
// start, replace the file whole. Returns 0 or the error code of the failure.
int ReplaceMetrics(const ScanSettings& settings, const char* channel, const WatchPlan& plan, uint64_t round,
                   uint64_t roundStartMs) {
    for (int i = 0; i < settings.serverCount; ++i) {
        for (int k = 0; k < kResultKindCount; ++k) {
            visitCounts[i * kResultKindCount + k] = stats.Of(i).byResult[kEveryResult[k]];
        }
    }
    ScanReport report = {
        channel,          settings.servers, latest, settings.serverCount, plan.all, MonotonicMs() - roundStartMs,
        WallClockUnixMs()};
    ScanCounters counters = {round, visitCounts};
    if (!metricsFile.Open(plan.metricsPath)) return errno != 0 ? errno : EIO;
    metricsWriter.Start(&counters, &metricsFile);
    metricsWriter.EndScan(report);
    return metricsFile.Commit();
}

void ReportMetricsError(const char* path, int error, int* metricsError) {
    if (error == 0 || !KeepFirstError(metricsError, error)) return;
    char shown[kSettingErrorSize];
    EscapeControlBytes(shown, sizeof shown, path);
    fprintf(stderr, "opscan: --output: cannot replace %s: %s\n", shown, strerror(error));
}

}  // namespace

void RunWatch(const ScanSettings& settings, const char* channel, const WatchPlan& plan, int* metricsError) {
    *metricsError = 0;
    stats.Reset();
    WatchSchedule schedule;
    schedule.Start(MonotonicMs(), plan.intervalMs);
    for (uint64_t round = 1;; ++round) {
        uint64_t roundStartMs = MonotonicMs();
        if (!RunRound(settings, channel, plan, round, roundStartMs)) break;
        if (plan.metricsPath != nullptr) {
            ReportMetricsError(plan.metricsPath, ReplaceMetrics(settings, channel, plan, round, roundStartMs),
                               metricsError);
        }
        if (plan.rounds != 0 && round >= plan.rounds) break;
        if (SleepUntilMs(schedule.NextDue(MonotonicMs()))) break;
    }
    if (!plan.json && plan.metricsPath == nullptr) {
        OutOutput out;
        WriteWatchSummary(&out, settings, stats, MonotonicMs());
        FlushOut();
    }
}
