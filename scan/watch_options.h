// The watch's options: how often a round starts, and how many run.
#ifndef SCAN_WATCH_OPTIONS_H
#define SCAN_WATCH_OPTIONS_H

#include <stddef.h>

#include "scan/scan_options.h"
#include "scan/scan_settings.h"

enum {
    kWatchIntervalMinMs = 1000,
    kWatchTimeoutMs = 10000,  // a watch's timeout per server when none is set
    kLiveIntervalMs = 5000,   // --live's rounds when --watch gives none
};
const unsigned kWatchIntervalMaxMs = 86400u * 1000u;
const unsigned long kWatchCountMax = 1000000000ul;

// As the settings' readers: 1, or 0 with the reason in `why`.
int ReadWatchInterval(const char* text, ScanOptions* options, char* why, size_t whySize);
int ReadWatchCount(const char* text, ScanOptions* options, char* why, size_t whySize);
int SetLive(const char* text, ScanOptions* options, char* why, size_t whySize);

// Once every option and setting is read: a check plugin is repeated by its
// scheduler, never watched; metrics in a watch need a file to replace; and
// the timeout defaults to kWatchTimeoutMs; the live view draws on a
// terminal, in text. Returns 1, or 0 with why.
int CheckWatchOptions(ScanSettings* settings, const ScanOptions& options, char* why, size_t whySize);

#endif
