// A scan whose visits are kept as records, in list order, for the formats
// that write the whole scan at its end (the check plugin, the metrics).
#ifndef SCAN_SCAN_RECORDS_H
#define SCAN_SCAN_RECORDS_H

#include "scan/operator_scan_client.h"
#include "scan/report/scan_report.h"
#include "scan/scan_settings.h"

struct ScanRecords {
    VisitRecord records[kServerCountMax];
    uint64_t durationMs;
    int64_t endedUnixMs;
    int logError;  // the first failed log write, or 0
};

// Visits every server, in turn with client or with settings.parallel
// visits at once; the visits' console text is dropped.
void ScanIntoRecords(OperatorScanClient* client, const ScanSettings& settings, const char* channel, ScanRecords* scan);

// The report the writers read, for settings' servers.
ScanReport ReportOf(const ScanRecords& scan, const ScanSettings& settings, const char* channel);

#endif
