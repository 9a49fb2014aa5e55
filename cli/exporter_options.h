// The exporter's options: where it listens, its web configuration, which
// targets it probes and how much of a scrape's time limit it leaves over,
// and which of the other modes' options it refuses.
#ifndef CLI_EXPORTER_OPTIONS_H
#define CLI_EXPORTER_OPTIONS_H

#include <stddef.h>

#include "cli/options.h"

enum { kTimeoutOffsetDefaultMs = 500 };
const unsigned kTimeoutOffsetMaxMs = 60000;

// As the settings' readers: 1, or 0 with the reason in `why`.
// --listen=[HOST]:PORT, HOST an IPv4 address; ":PORT" alone is every interface.
int ReadListenAddress(const char* text, ScanOptions* options, char* why, size_t whySize);
int ReadWebConfigPath(const char* text, ScanOptions* options, char* why, size_t whySize);
int SetAllowAnyTarget(const char* text, ScanOptions* options, char* why, size_t whySize);
int ReadTimeoutOffset(const char* text, ScanOptions* options, char* why, size_t whySize);

// Once every option is read: the exporter's options need --listen, and
// --listen refuses the options of the modes that write a scan's output
// (taken[i]: the command line gave kOptionRows[i]). Returns 1, or 0 with why.
int CheckExporterOptions(const ScanOptions& options, const unsigned char* taken, char* why, size_t whySize);

#endif
