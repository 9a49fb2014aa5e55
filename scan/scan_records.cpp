/*
 * Runs a scan and keeps each visit's record at its list index. VisitAll passes the records to Keep
 * through its context pointer, and ReportOf then wraps them without copying the arrays.
 */
#include "scan/scan_records.h"

#include <time.h>

#include "platform/clock.h"
#include "scan/scan_parallel.h"

namespace {

// After a stop, a visit that never began is not delivered, so its slot stays as it was.
void Keep(int index, const VisitRecord& record, void* context) {
    static_cast<ScanRecords*>(context)->records[index] = record;
}

// The visits' console text is dropped: these formats write from the records.
class RecordsOnly : public VisitWriter {
public:
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int, const ServerEntry&, const VisitRecord&) override {}

private:
    QuietProgress quiet;
} recordsOnly;

}  // namespace

void ScanIntoRecords(const ScanSettings& settings, const char* channel, LogSink* log, ScanRecords* scan) {
    uint64_t started = MonotonicMs();
    VisitPlan plan = {&settings, channel, 1, log, &recordsOnly};
    VisitAll(plan, Keep, scan);
    scan->durationMs = MonotonicMs() - started;
    scan->endedUnixMs = static_cast<int64_t>(time(nullptr)) * 1000;
}

// The report refers to the arrays in scan and settings, so both must outlive it.
ScanReport ReportOf(const ScanRecords& scan, const ScanSettings& settings, const char* channel) {
    ScanReport report = {channel,         settings.servers, scan.records, settings.serverCount, settings.readWholeList,
                         scan.durationMs, scan.endedUnixMs};
    return report;
}
