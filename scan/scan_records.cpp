#include "scan/scan_records.h"

#include <time.h>

#include "platform/clock.h"
#include "scan/scan_parallel.h"

namespace {

void Keep(int index, const BlockOutput&, const VisitRecord& record, void* context) {
    static_cast<ScanRecords*>(context)->records[index] = record;
}

}  // namespace

void ScanIntoRecords(const ScanSettings& settings, const char* channel, LogSink* log, ScanRecords* scan) {
    uint64_t started = MonotonicMs();
    VisitPlan plan = {&settings, channel, 1, log, nullptr};
    VisitAll(plan, Keep, scan);
    scan->durationMs = MonotonicMs() - started;
    scan->endedUnixMs = static_cast<int64_t>(time(nullptr)) * 1000;
}

ScanReport ReportOf(const ScanRecords& scan, const ScanSettings& settings, const char* channel) {
    ScanReport report = {channel, settings.servers, scan.records,    settings.serverCount,
                         0,       scan.durationMs,  scan.endedUnixMs};
    return report;
}
