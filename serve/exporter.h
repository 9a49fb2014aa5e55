// The exporter mode: opscan serves Prometheus's scrapes, one visit per
// probe, until SIGTERM or SIGINT; SIGHUP reads -S and --web-config again.
#ifndef SERVE_EXPORTER_H
#define SERVE_EXPORTER_H

#include "scan/log_sink.h"
#include "scan/scan_options.h"
#include "scan/scan_settings.h"

// Serves until a stop, then lets the probes in flight answer. The exit
// status: 0 after a stop, 1 when it cannot listen, 2 when the web
// configuration does not read (or the build has no exporter).
int RunExporter(ScanSettings* settings, const ScanOptions& options, LogSink* log);

#endif
