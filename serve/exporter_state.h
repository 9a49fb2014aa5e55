// What the request handlers share: the settings a reload replaces (under
// one lock), the visits, the counters, the buffer answers are made in, the
// password checks' gate and the connections' request times.
#ifndef SERVE_EXPORTER_STATE_H
#define SERVE_EXPORTER_STATE_H

#include <atomic>
#include <mutex>

#include "serve/answer_text.h"
#include "serve/check_gate.h"
#include "serve/exporter_metrics.h"
#include "serve/probe_query.h"
#include "serve/probe_visits.h"
#include "serve/request_arrivals.h"
#include "serve/web_config.h"
#include "visit/settings.h"

struct MHD_Daemon;

struct ExporterState {
    // Read and replaced under configLock: the list by -S, the users by --web-config.
    std::mutex configLock;
    ScanSettings* settings;
    WebConfig web;

    EntryRules rules;
    const char* channel;  // the CHANNEL operand; nullptr: none
    int allowAnyTarget;
    int anyTargetAccount;  // an unlisted target gets the account's logon too, not the guest's
    unsigned timeoutOffsetMs;
    unsigned maxTimeMs;  // 0: none
    ProbeVisits* visits;
    ExporterCounters counters;
    std::atomic<int> openRequests;  // from the first call of a request to its answer's end
    CheckGate checks;
    RequestArrivals arrivals;
    std::atomic<MHD_Daemon*> retiring{nullptr};  // a daemon handing over: its answers close their connections

    // The metrics writers keep buffers of their own: one answer is made at a time.
    std::mutex answerLock;
    FixedText<kAnswerSize> answer;
};

#endif
