// The options of the output: --format, -o, -w and -c, and what the format's
// row asks of the rest of the command line.
#ifndef CLI_FORMAT_OPTIONS_H
#define CLI_FORMAT_OPTIONS_H

#include <stddef.h>

#include "cli/options.h"
#include "cli/run_settings.h"
#include "report/nagios_check.h"

// A check or a scrape must end before its scheduler gives up on it, and a
// watch's round before the next is due: the timeout per server when none is set.
const unsigned kScheduledTimeoutMs = 10000;

// Readers of the option values; 1, or 0 with the reason in why.
int ReadFormat(const char* value, RunOptions* options, char* why, size_t whySize);
int ReadOutputPath(const char* value, RunOptions* options, char* why, size_t whySize);
int ReadWarningRange(const char* value, RunOptions* options, char* why, size_t whySize);
int ReadCriticalRange(const char* value, RunOptions* options, char* why, size_t whySize);

// Once every option and setting is read: -w and -c go with a format that
// takes thresholds, a scheduled format needs the channel as the operand, a
// watch takes only the formats with a watch writer (and -o when the format
// replaces it every round), a format drawn on a terminal needs one, and the
// timeout defaults to kScheduledTimeoutMs for a scheduled format and a
// watch; a format whose run is bounded (the check) visits every server at
// once unless -j says otherwise, and its whole run defaults to
// kScheduledTimeoutMs too, so that it ends before its scheduler gives up.
// Returns 1, or 0 with why.
int CheckFormatOptions(RunSettings* settings, const RunOptions& options, char* why, size_t whySize);

#endif
