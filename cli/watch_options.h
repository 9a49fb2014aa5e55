// The watch's options: how often a round starts, and how many run.
#ifndef CLI_WATCH_OPTIONS_H
#define CLI_WATCH_OPTIONS_H

#include <stddef.h>

#include "cli/options.h"
#include "cli/settings.h"

enum {
    kWatchIntervalMinMs = 1000,
};
const unsigned kWatchIntervalMaxMs = 86400u * 1000u;
const unsigned long kWatchCountMax = 1000000000ul;

// As the settings' readers: 1, or 0 with the reason in `why`.
int ReadWatchInterval(const char* text, ScanOptions* options, char* why, size_t whySize);
int ReadWatchCount(const char* text, ScanOptions* options, char* why, size_t whySize);

#endif
