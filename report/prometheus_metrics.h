// The scan as metrics in the Prometheus text exposition format: one family
// at a time, each with its HELP and TYPE lines, labelled by server and
// channel, and no sample with a time stamp of its own (the textfile
// collector refuses those).
#ifndef REPORT_PROMETHEUS_METRICS_H
#define REPORT_PROMETHEUS_METRICS_H

#include "report/file_output.h"
#include "report/line_builder.h"
#include "report/result_kinds.h"
#include "report/visit_writer.h"
#include "report/visits_report.h"
#include "text/output.h"

// Writes every family for the scan, then, in a watch, its counters.
void WritePrometheusMetrics(const VisitsReport& visits, const WatchStats* counters, Output* output);

// The metrics as the scan's writer: the whole scan written at its end. In
// a watch, each round's metrics with the counters replace the -o file whole.
class PrometheusMetricsWriter : public WholeRoundWriter {
public:
    // replacePath: the file each scan replaces (a watch's -o); nullptr: write to output.
    void Start(Output* output, const char* replacePath);
    void EndRound(const VisitsReport& visits, const WatchStats* counters) override;
    int EndRun(const WatchStats*) override { return replaceError != 0 ? kExitOutputLost : kExitDone; }

private:
    Output* output = nullptr;
    const char* replacePath = nullptr;
    FileOutput replaced;
    int replaceError = 0;  // the first failure to replace the file, reported once
};

// One family's name, type and help, for its HELP and TYPE lines.
struct MetricFamily {
    const char* name;
    const char* type;
    const char* help;
};

// Writes the family's HELP and TYPE lines, as every family here begins.
// Like the whole writer, not for two threads at once.
void WriteMetricFamilyHead(const MetricFamily& family, Output* output);

// Appends text as a quoted label value: valid UTF-8, each invalid part
// replaced by U+FFFD, as are control characters other than a line end;
// backslash, quote and line end escaped. Exposed for its tests.
void AppendLabelValue(LineBuilder* line, const char* text);

#endif
