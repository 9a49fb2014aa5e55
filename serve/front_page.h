// The exporter's page at /: the endpoints, with an example probe of the
// server list's first entry.
#ifndef SERVE_FRONT_PAGE_H
#define SERVE_FRONT_PAGE_H

#include <stddef.h>

enum { kFrontPageSize = 2048 };

// The page into `into`; its length. firstTarget: the list's first entry as
// written; withChannel: the example names channel=lobby, as there is no
// CHANNEL operand to stand for it.
size_t WriteFrontPage(const char* firstTarget, int withChannel, char* into, size_t size);

#endif
