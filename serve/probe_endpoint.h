// GET /probe: one visit of the target, answered with its metrics.
#ifndef SERVE_PROBE_ENDPOINT_H
#define SERVE_PROBE_ENDPOINT_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

// Reads the query, checks the target, runs the visit by the probe's
// deadline, counted from arrivedUs (MonotonicUs, when the request was
// whole), and answers; a client that leaves cuts its visit short, and gets nothing.
MHD_Result ServeProbe(ExporterState* state, MHD_Connection* connection, uint64_t arrivedUs);

#endif
