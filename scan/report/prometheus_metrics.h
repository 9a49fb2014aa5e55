// The scan as metrics in the Prometheus text exposition format: one family
// at a time, each with its HELP and TYPE lines, labelled by server and
// channel, and no sample with a time stamp of its own (the textfile
// collector refuses those).
#ifndef SCAN_REPORT_PROMETHEUS_METRICS_H
#define SCAN_REPORT_PROMETHEUS_METRICS_H

#include <stdint.h>

#include "chat/chat_client.h"
#include "scan/report/line_builder.h"
#include "scan/report/result_names.h"
#include "scan/report/scan_report.h"
#include "scan/visit_writer.h"

// Counters that a run of many scans keeps, written after the scan's gauges.
struct ScanCounters {
    uint64_t rounds;  // opscan_rounds_total
    // opscan_visits_total: visits[i * kResultKindCount + k] is how many
    // visits of scan.servers[i] ended with kEveryResult[k].
    const uint64_t* visits;
};

// Writes every family for the scan, then the counters when given.
void WritePrometheusMetrics(const ScanReport& scan, const ScanCounters* counters, ChatOutput* output);

// The metrics as the scan's writer: the whole scan written at its end,
// with the counters of a run of many scans when given (nullptr: none).
class PrometheusMetricsWriter : public WholeScanWriter {
public:
    void Start(const ScanCounters* counters, ChatOutput* output);
    void EndScan(const ScanReport& scan) override { WritePrometheusMetrics(scan, counters, output); }

private:
    const ScanCounters* counters = nullptr;
    ChatOutput* output = nullptr;
};

// One family's name, type and help, for its HELP and TYPE lines.
struct MetricFamily {
    const char* name;
    const char* type;
    const char* help;
};

// Writes the family's HELP and TYPE lines, as every family here begins.
// Like the whole writer, not for two threads at once.
void WriteMetricFamilyHead(const MetricFamily& family, ChatOutput* output);

// Appends text as a quoted label value: valid UTF-8, each invalid part
// replaced by U+FFFD, as are control characters other than a line end;
// backslash, quote and line end escaped. Exposed for its tests.
void AppendLabelValue(LineBuilder* line, const char* text);

#endif
