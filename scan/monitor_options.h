// The options of the monitoring formats: --format, -o, -w and -c, and what
// the check plugin and the metrics ask of the rest of the command line.
#ifndef SCAN_MONITOR_OPTIONS_H
#define SCAN_MONITOR_OPTIONS_H

#include <stddef.h>

#include "scan/report/nagios_check.h"
#include "scan/scan_options.h"
#include "scan/scan_settings.h"

// A check or a scrape must end before its scheduler gives up on it.
const unsigned kMonitorTimeoutMs = 10000;

// Readers of the option values; 1, or 0 with the reason in why.
int ReadFormat(const char* value, ScanOptions* options, char* why, size_t whySize);
int ReadOutputPath(const char* value, ScanOptions* options, char* why, size_t whySize);
int ReadWarningRange(const char* value, ScanOptions* options, char* why, size_t whySize);
int ReadCriticalRange(const char* value, ScanOptions* options, char* why, size_t whySize);

// Nonzero for the formats that a scheduler runs: no dialogue, no standard input.
int IsMonitorFormat(OutputFormat format);

// Once every option and setting is read: the channel must be the operand
// in the monitoring formats, -w and -c go with the check plugin only, and
// the timeout defaults to kMonitorTimeoutMs; a check's visits run at once
// unless -j says otherwise, and its whole run defaults to kMonitorTimeoutMs
// too, so that it ends before its scheduler gives up. Returns 1, or 0 with why.
int CheckMonitorOptions(ScanSettings* settings, const ScanOptions& options, char* why, size_t whySize);

// The check's thresholds: -w and -c where given, else the defaults for the settings' servers.
NagiosThresholds ChosenThresholds(const ScanSettings& settings, const ScanOptions& options);

#endif
