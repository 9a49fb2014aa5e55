// GET /probe: one visit of the target, answered with its metrics.
#ifndef SERVE_PROBE_ENDPOINT_H
#define SERVE_PROBE_ENDPOINT_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

// Reads the query, checks the target, runs the visit by the probe's deadline and answers.
MHD_Result ServeProbe(ExporterState* state, MHD_Connection* connection);

#endif
