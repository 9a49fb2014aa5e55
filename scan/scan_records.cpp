#include "scan/scan_records.h"

#include <time.h>

#include "platform/clock.h"
#include "scan/scan_parallel.h"
#include "scan/scan_visit.h"

namespace {

DiscardOutput discard;

void Keep(int index, const BlockOutput&, const VisitRecord& record, void* context) {
    static_cast<ScanRecords*>(context)->records[index] = record;
}

}  // namespace

void ScanIntoRecords(OperatorScanClient* client, const ScanSettings& settings, const char* channel, ScanRecords* scan) {
    uint64_t started = MonotonicMs();
    scan->logError = 0;
    if (settings.parallel > 0) {
        scan->logError = VisitInParallel(settings, channel, 1, Keep, scan);
    } else {
        client->SetOutput(&discard);
        client->SetChannel(channel);
        for (int i = 0; i < settings.serverCount; ++i) {
            VisitServer(client, settings, settings.servers[i], &scan->records[i]);
            if (scan->logError == 0) scan->logError = client->LogWriteError();
        }
    }
    scan->durationMs = MonotonicMs() - started;
    scan->endedUnixMs = static_cast<int64_t>(time(nullptr)) * 1000;
}

ScanReport ReportOf(const ScanRecords& scan, const ScanSettings& settings, const char* channel) {
    ScanReport report = {channel, settings.servers, scan.records,    settings.serverCount,
                         0,       scan.durationMs,  scan.endedUnixMs};
    return report;
}
