// The exporter mode: opscan serves Prometheus's scrapes, one visit per
// probe, until SIGTERM or SIGINT; SIGHUP reads -S and --web-config again.
#ifndef SERVE_EXPORTER_H
#define SERVE_EXPORTER_H

#include <stddef.h>
#include <stdint.h>

#include "serve/probe_query.h"
#include "serve/probe_visits.h"
#include "visit/settings.h"

// What the command line gives the exporter, its own readers among them.
struct ExporterPlan {
    RunSettings* settings;  // the list (a reload replaces it), the logon, -t, -j, -m
    const char* channel;     // the CHANNEL operand; nullptr: none
    uint32_t address;        // network byte order; 0: every interface
    uint16_t port;
    const char* webConfigPath;  // nullptr: plain HTTP, no users
    const char* serversFile;    // -S, read again on SIGHUP; nullptr or "-": nothing to read again
    int allowAnyTarget;
    unsigned timeoutOffsetMs;
    EntryRules rules;
    // Reads the list of -S into settings: 1, or 0 with "FILE:LINE: reason" in why.
    int (*readServersFile)(const char* path, RunSettings* settings, char* why, size_t whySize);
    ProbeVisits* visits;  // started here, once the signals are blocked
};

// Serves until a stop, then lets the probes in flight answer. The exit
// status (report/exit_status.h): kExitDone after a stop, kExitCannotStart
// when it cannot listen, kExitBadSetting when the web configuration does
// not read (or the build has no exporter).
int RunExporter(const ExporterPlan& plan);

#endif
