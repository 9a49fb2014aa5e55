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
    ScanSettings* settings;  // the list (a reload replaces it), the logon, -t, -j, -m
    const char* channel;     // the CHANNEL operand; nullptr: none
    uint32_t address;        // network byte order; 0: every interface
    uint16_t port;
    const char* webConfigPath;  // nullptr: plain HTTP, no users
    const char* serversFile;    // -S, read again on SIGHUP; nullptr or "-": nothing to read again
    int allowAnyTarget;
    int anyTargetAccount;  // with allowAnyTarget: the account's logon goes to unlisted targets too
    unsigned timeoutOffsetMs;
    EntryRules rules;
    // Reads the list of -S into settings: 1, or 0 with "FILE:LINE: reason" in why.
    int (*readServersFile)(const char* path, ScanSettings* settings, char* why, size_t whySize);
    ProbeVisits* visits;  // started here, once the signals are blocked
};

// Serves until a stop, then lets the probes in flight answer, for as long
// as the longest probe may take and a little more. The exit status: 0
// after a stop, 1 when it cannot listen, 2 when the web configuration does
// not read (or the build has no exporter).
int RunExporter(const ExporterPlan& plan);

#endif
