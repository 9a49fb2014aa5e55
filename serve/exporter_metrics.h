// The exporter's own metrics, never a target's: counters kept by the
// request handlers, and the process as the standard process_ names show it.
#ifndef SERVE_EXPORTER_METRICS_H
#define SERVE_EXPORTER_METRICS_H

#include <stdint.h>

#include <atomic>

#include "report/result_kinds.h"
#include "text/output.h"

// The HTTP statuses the exporter answers with, each counted.
enum { kHttpCodeCount = 12 };
extern const unsigned kHttpCodes[kHttpCodeCount];

struct ExporterCounters {
    std::atomic<uint64_t> probes[kResultKindCount];  // by kResultKinds' order
    std::atomic<uint64_t> refusedTarget;             // 403
    std::atomic<uint64_t> refusedNoSlot;             // 503
    std::atomic<int64_t> inFlight;
    std::atomic<uint64_t> requests[kHttpCodeCount];  // by kHttpCodes' order
    std::atomic<int> lastReloadGood;
    std::atomic<int64_t> lastGoodReloadUnixMs;
    int64_t startedUnixMs;
};

// Counts one answer with that status (others are not counted).
void CountAnswer(ExporterCounters* counters, unsigned code);
// Counts one visit that ended with result.
void CountProbe(ExporterCounters* counters, VisitResult result);

// Every family of /metrics, with buffers of its own: any number of answers at once.
void WriteExporterMetrics(const ExporterCounters& counters, Output* output);

#endif
