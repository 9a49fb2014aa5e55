// Which options go with the exporter: its own need --listen, and --listen
// refuses those of the modes that write a scan's output. Read once every
// option is, from the rows the command line gave.
#ifndef CLI_EXPORTER_REFUSALS_H
#define CLI_EXPORTER_REFUSALS_H

#include <stddef.h>

#include "cli/options.h"

// Once every option is read: the exporter's options need --listen, and
// --listen refuses the options of the modes that write a scan's output
// (taken[i]: the command line gave kOptionRows[i]). Returns 1, or 0 with why.
int CheckExporterOptions(const RunOptions& options, const unsigned char* taken, char* why, size_t whySize);

#endif
