// A scan whose visits are kept as records, in list order, for the formats
// that write the whole scan at its end (the check plugin, the metrics).
#ifndef SCAN_SCAN_RECORDS_H
#define SCAN_SCAN_RECORDS_H

#include "scan/log_sink.h"
#include "scan/report/scan_report.h"
#include "scan/scan_settings.h"

struct ScanRecords {
    VisitRecord records[kServerCountMax];
    uint64_t durationMs;
    int64_t endedUnixMs;
};

// Visits every server, in turn or with settings.parallel visits at once,
// their log lines into log; the visits' console text is dropped. A stop
// asked meanwhile (platform/stop_signals.h) ends it early.
void ScanIntoRecords(const ScanSettings& settings, const char* channel, LogSink* log, ScanRecords* scan);

// The report the writers read, for settings' servers.
ScanReport ReportOf(const ScanRecords& scan, const ScanSettings& settings, const char* channel);

#endif
