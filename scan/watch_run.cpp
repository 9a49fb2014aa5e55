/*
 * Runs a watch round by round on the calling thread, while the visits themselves may run on other
 * threads. RunWatch starts the visits once; each round then waits for them in list order, compares
 * each record with the server's previous one and adds it to the statistics. Without a metrics
 * file, first and changed visits become lines; with one, no line is written and the file is
 * replaced after each round that was not cut short. Statistics, line buffer and metrics writer are
 * shared by the whole file, so only one watch can run at a time.
 */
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
#include "scan/watch_visits.h"
#include "text/bounded_text.h"

namespace {

WatchStats stats;
FileOutput metricsFile;
PrometheusMetricsWriter metricsWriter;                     // the metrics format's writer, as a single scan has it
uint64_t visitCounts[kServerCountMax * kResultKindCount];  // opscan_visits_total, as the writer reads them
const size_t kLineSize = static_cast<size_t>(kWatchJsonLineSize) > static_cast<size_t>(kChangeLineSize)
                             ? static_cast<size_t>(kWatchJsonLineSize)
                             : static_cast<size_t>(kChangeLineSize);
char line[kLineSize];  // a JSON line or a change line, whichever is the longer

// Writes server i's visit when round 1 or a change calls for it, then counts it.
void WriteVisit(const ScanSettings& settings, const char* channel, const WatchPlan& plan, int i, uint64_t round,
                uint64_t roundStartMs) {
    const VisitRecord& visit = WatchVisitRecord(i);
    const VisitRecord* previous = stats.Previous(i);
    // A null previous is tested first, which keeps VisitChanged from being handed a visit that
    // does not exist.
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
        // Flushed line by line, so that a reader on a pipe sees a change when it happens, not when
        // a buffer fills.
        FlushOut();
    }
    // Must follow the comparison, which needs statistics that do not yet hold this visit. It runs
    // for unchanged visits too, so the counts cover them although no line shows them.
    stats.Add(i, visit, roundStartMs);
}

// One round's visits, written in list order; 0 when a stop cut it short,
// after writing the visits that had ended.
int RunRound(const ScanSettings& settings, const char* channel, const WatchPlan& plan, uint64_t round,
             uint64_t roundStartMs) {
    StartWatchRound();
    for (int i = 0; i < settings.serverCount; ++i) {
        if (!WaitWatchVisit(i)) {
            // Visits may run at once, so later ones can be over before this one. With servers 0 to
            // 4 and a stop while waiting for 2, servers 0 and 1 are already written; if 3 has
            // ended it is written now, while a running 2 or 4 is neither written nor counted.
            for (int later = i + 1; later < settings.serverCount; ++later) {
                if (WatchVisitEnded(later)) WriteVisit(settings, channel, plan, later, round, roundStartMs);
            }
            return 0;
        }
        WriteVisit(settings, channel, plan, i, round, roundStartMs);
    }
    // A stop can also come after the last visit ended; the round is then fully written, but still
    // ends the watch.
    return !StopWaitAsked();
}

// The metrics of the round that just ended, with the counters since the
// start, replace the file whole. Returns 0 or the error code of the failure.
int ReplaceMetrics(const ScanSettings& settings, const char* channel, const WatchPlan& plan, uint64_t round,
                   uint64_t roundStartMs) {
    for (int i = 0; i < settings.serverCount; ++i) {
        for (int k = 0; k < kResultKindCount; ++k) {
            // One row per server, one column per kind in the order of kEveryResult: with 5 kinds,
            // kind 3 of server 2 would sit at 2 * 5 + 3 = 13.
            visitCounts[i * kResultKindCount + k] = stats.Of(i).byResult[kEveryResult[k]];
        }
    }
    // The records can be read without the visits' lock because RunRound returned nonzero: every
    // visit of the round has ended, and none begins before the next StartWatchRound.
    ScanReport report = {channel,
                         settings.servers,
                         WatchVisitRecords(),
                         settings.serverCount,
                         plan.all,
                         MonotonicMs() - roundStartMs,
                         WallClockUnixMs(),
                         settings.maxTimeMs};
    ScanCounters counters = {round, visitCounts};
    // An errno of 0 would read as success to the caller, so EIO stands in for it.
    if (!metricsFile.Open(plan.metricsPath)) return errno != 0 ? errno : EIO;
    metricsWriter.Start(&counters, &metricsFile);
    metricsWriter.EndScan(report);
    return metricsFile.Commit();
}

void ReportMetricsError(const char* path, int error, int* metricsError) {
    // A failure does not end the watch: the next round tries to replace the file again.
    if (error == 0 || !KeepFirstError(metricsError, error)) return;
    char shown[kSettingErrorSize];
    EscapeControlBytes(shown, sizeof shown, path);
    fprintf(stderr, "opscan: --output: cannot replace %s: %s\n", shown, strerror(error));
}

}  // namespace

void RunWatch(const ScanSettings& settings, const char* channel, const WatchPlan& plan, int* metricsError) {
    *metricsError = 0;
    stats.Reset();
    // The address of settings is kept by the visits, whose threads are never joined, so settings
    // must stay in place even after RunWatch returns.
    StartWatchVisits(settings, channel, plan.log);
    WatchSchedule schedule;
    schedule.Start(MonotonicMs(), plan.intervalMs);
    for (uint64_t round = 1;; ++round) {
        uint64_t roundStartMs = MonotonicMs();
        if (!RunRound(settings, channel, plan, round, roundStartMs)) break;
        if (plan.metricsPath != nullptr) {
            ReportMetricsError(plan.metricsPath, ReplaceMetrics(settings, channel, plan, round, roundStartMs),
                               metricsError);
        }
        // Tested before the sleep, so the last round is not followed by an idle interval: 3 rounds
        // sleep twice.
        if (plan.rounds != 0 && round >= plan.rounds) break;
        if (SleepUntilMs(schedule.NextDue(MonotonicMs()))) break;
    }
    if (!plan.json && plan.metricsPath == nullptr) {
        OutOutput out;
        WriteWatchSummary(&out, settings, stats, MonotonicMs());
        FlushOut();
    }
}
