// Visits as metrics in the Prometheus text exposition format
// (report/prometheus_text.h): one family at a time, labelled by server and
// channel, and no sample with a time stamp of its own (the textfile
// collector refuses those). Each call writes with buffers of its own.
#ifndef REPORT_PROMETHEUS_METRICS_H
#define REPORT_PROMETHEUS_METRICS_H

#include <stdint.h>

#include "report/file_output.h"
#include "report/prometheus_text.h"
#include "report/result_kinds.h"
#include "report/visit_writer.h"
#include "report/visits_report.h"
#include "text/output.h"

// Writes every family for the visits, then, in a watch, its counters.
void WritePrometheusMetrics(const VisitsReport& visits, const WatchStats* counters, Output* output);

// A probe's answer: its one visit's families, then whether the probe
// succeeded (the server answered the join) and how long it took.
void WriteProbeMetrics(const VisitsReport& probe, uint64_t tookUs, Output* output);

// The metrics as a round's writer: the whole round written at its end. In
// a watch, each round's metrics with the counters replace the -o file whole.
class PrometheusMetricsWriter : public WholeRoundWriter {
public:
    // replacePath: the file each round replaces (a watch's -o); nullptr: write to output.
    void Start(Output* output, const char* replacePath);
    void EndRound(const VisitsReport& visits, const WatchStats* counters) override;
    int EndRun(const WatchStats*) override { return replaceError != 0 ? kExitOutputLost : kExitDone; }

private:
    Output* output = nullptr;
    const char* replacePath = nullptr;
    FileOutput replaced;
    int replaceError = 0;  // the first failure to replace the file, reported once
};

#endif
