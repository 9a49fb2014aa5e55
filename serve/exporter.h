// The exporter mode: opscan serves Prometheus's scrapes, one visit per
// probe, until SIGTERM or SIGINT; SIGHUP reads -S and --web-config again.
#ifndef SERVE_EXPORTER_H
#define SERVE_EXPORTER_H

#include <stddef.h>
#include <stdint.h>

#include "serve/probe_query.h"
#include "serve/probe_visits.h"
#include "visit/settings.h"

// What the command line gives the exporter.
struct ExporterPlan {
    RunSettings* settings;  // the list (a reload reads a new one), the logon, -t, -j, -m
    const char* channel;    // the CHANNEL operand; nullptr: none
    uint32_t address;       // network byte order; 0: every interface
    uint16_t port;
    const char* webConfigPath;  // nullptr: plain HTTP, no users
    const char* serversFile;    // -S, read again on SIGHUP; nullptr or "-": nothing to read again
    int allowAnyTarget;
    unsigned timeoutOffsetMs;
    ProbeVisits* visits;  // started here, once the signals are blocked
};

// Serves until a stop, then lets the probes in flight answer. The exit
// status (report/exit_status.h): kExitDone after a stop, kExitCannotStart
// when it cannot listen, kExitBadSetting when the web configuration does
// not read (or the build has no exporter).
int RunExporter(const ExporterPlan& plan);

#endif
