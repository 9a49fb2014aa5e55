// The exporter mode: opscan serves Prometheus's scrapes, one visit per
// probe, until SIGTERM or SIGINT; SIGHUP reads -S and --web-config again.
#ifndef SERVE_EXPORTER_H
#define SERVE_EXPORTER_H

#include <stdint.h>

#include "serve/event_log.h"
#include "visit/log_sink.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"
#include "visit/visit_slots.h"

// What the command line gives the exporter.
struct ExporterPlan {
    ServerList* servers;      // the targets a probe may visit; a reload reads a new list
    const char* serversFile;  // -S, read again on SIGHUP; nullptr or "-": nothing to read again
    const char* channel;      // the CHANNEL operand; nullptr: none
    const Logon* logon;
    const Logon* guestLogon;  // the built-in guest's, for targets not in the list
    unsigned timeoutMs;       // -t; 0: none
    unsigned maxTimeMs;       // -m, which caps every probe; 0: none
    LogSink* log;             // -l, open or not
    VisitSlots* slots;        // started here, once the signals are blocked
    int visitsAtOnce;         // -j, or as many as the slots can
    NetAddress address;       // [::]: every interface, both families; 0.0.0.0: IPv4's alone
    uint16_t port;
    const char* webConfigPath;  // nullptr: plain HTTP, no users
    int allowAnyTarget;
    int anyTargetAccount;  // with allowAnyTarget: the account's logon goes to unlisted targets too
    unsigned timeoutOffsetMs;
    int historyLimit;  // --history-limit: probes kept for the page, in each of its two rings; 0: none
    EventFormat logFormat;
    EventLevel logLevel;
    int family;  // -4 or -6: 4 or 6; 0: both
};

// Serves until a stop, then lets the probes in flight answer, for as long
// as the longest probe may take and a little more. The exit status
// (report/exit_status.h): kExitDone after a stop, kExitCannotStart when it
// cannot listen, kExitBadSetting when the web configuration does
// not read (or the build has no exporter).
int RunExporter(const ExporterPlan& plan);

#endif
