// What the request handlers share: the settings a reload replaces (under
// one lock), the visits, the counters and the buffer answers are made in.
#ifndef SERVE_EXPORTER_STATE_H
#define SERVE_EXPORTER_STATE_H

#include <atomic>
#include <mutex>

#include "serve/answer_text.h"
#include "serve/exporter_metrics.h"
#include "serve/probe_query.h"
#include "serve/probe_visits.h"
#include "serve/web_config.h"
#include "visit/settings.h"

struct ExporterState {
    // Read and replaced under configLock: the list by -S, the users by --web-config.
    std::mutex configLock;
    ServerList* servers;  // the targets a probe may visit
    RunSettings* settings;
    WebConfig web;

    const char* channel;  // the CHANNEL operand; nullptr: none
    int allowAnyTarget;
    unsigned timeoutOffsetMs;
    unsigned maxTimeMs;  // 0: none
    ProbeVisits* visits;
    ExporterCounters counters;
    std::atomic<int> openRequests;  // from the first call of a request to its answer's end

    // The metrics writers keep buffers of their own: one answer is made at a time.
    std::mutex answerLock;
    FixedText<kAnswerSize> answer;
};

#endif
