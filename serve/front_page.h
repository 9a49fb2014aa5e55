// The exporter's page at /: the endpoints, with an example probe of the
// server list's first entry, and the table of recent probes.
#ifndef SERVE_FRONT_PAGE_H
#define SERVE_FRONT_PAGE_H

#include "serve/probe_history.h"
#include "text/output.h"

enum { kFrontPageSize = 512 * 1024 };  // every row of two full rings, each name at its widest escaped

// firstTarget: the list's first entry as written; withChannel: the example
// names channel=lobby, as there is no CHANNEL operand to stand for it.
void WriteFrontPage(const char* firstTarget, int withChannel, ProbeHistory* history, Output* out);

#endif
