// What the request handlers share: the list and the web configuration a
// reload replaces (under one lock), what each probe's visit is given, and
// the counters. Each answer is made in a buffer of its own.
#ifndef SERVE_EXPORTER_STATE_H
#define SERVE_EXPORTER_STATE_H

#include <atomic>
#include <mutex>

#include "serve/answer_text.h"
#include "serve/exporter_metrics.h"
#include "serve/web_config.h"
#include "visit/log_sink.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

struct ExporterState {
    // Read and replaced under configLock: the list by -S, the users by --web-config.
    std::mutex configLock;
    const ServerList* servers;  // the targets a probe may visit
    WebConfig web;

    const char* channel;  // the CHANNEL operand; nullptr: none
    const Logon* logon;
    unsigned timeoutMs;
    LogSink* log;
    int allowAnyTarget;
    unsigned timeoutOffsetMs;
    unsigned maxTimeMs;  // 0: none
    VisitSlots* slots;
    ExporterCounters counters;
    std::atomic<int> openRequests;  // from the first call of a request to its answer's end
};

#endif
