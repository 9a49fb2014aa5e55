// What the request handlers share: the list and the web configuration a
// reload replaces (under one lock), what each probe's visit is given, the
// counters, the password checks' gate and the connections' request times.
// Each answer is made in a buffer of its own.
#ifndef SERVE_EXPORTER_STATE_H
#define SERVE_EXPORTER_STATE_H

#include <atomic>
#include <mutex>

#include "serve/answer_text.h"
#include "serve/check_gate.h"
#include "serve/event_log.h"
#include "serve/exporter_metrics.h"
#include "serve/probe_history.h"
#include "serve/request_arrivals.h"
#include "serve/transcript_pool.h"
#include "serve/web_config.h"
#include "visit/log_sink.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

struct MHD_Daemon;

struct ExporterState {
    // Read and replaced under configLock: the list by -S, the users by --web-config.
    std::mutex configLock;
    const ServerList* servers;  // the targets a probe may visit
    WebConfig web;

    const char* channel;  // the CHANNEL operand; nullptr: none
    const Logon* logon;
    const Logon* guestLogon;  // for a target not in the list, unless anyTargetAccount
    unsigned timeoutMs;
    int family;  // a name's lookup kept to 4 or 6; 0: both
    LogSink* log;
    int allowAnyTarget;
    int anyTargetAccount;  // an unlisted target gets the account's logon too, not the guest's
    unsigned timeoutOffsetMs;
    unsigned maxTimeMs;  // 0: none
    VisitSlots* slots;
    ProbeHistory* history;  // the recent probes; Keeps() 0: none
    TranscriptPool transcripts;
    EventLog events;  // standard error's lines
    ExporterCounters counters;
    std::atomic<int> openRequests;  // from the first call of a request to its answer's end
    CheckGate checks;
    RequestArrivals arrivals;
    std::atomic<MHD_Daemon*> retiring{nullptr};  // a daemon handing over: its answers close their connections
};

#endif
