// The watch's options: how often a round starts, and how many run.
#ifndef CLI_WATCH_OPTIONS_H
#define CLI_WATCH_OPTIONS_H

#include <stddef.h>

#include "cli/options.h"
#include "cli/run_settings.h"

enum {
    kWatchIntervalMinMs = 1000,
    kLiveIntervalMs = 5000,  // --live's rounds when --watch gives none
};
const unsigned kWatchIntervalMaxMs = 86400u * 1000u;
const unsigned long kWatchCountMax = 1000000000ul;

// As the settings' readers: 1, or 0 with the reason in `why`.
int ReadWatchInterval(const char* text, RunOptions* options, char* why, size_t whySize);
int ReadWatchCount(const char* text, RunOptions* options, char* why, size_t whySize);
int SetLive(const char* text, RunOptions* options, char* why, size_t whySize);

// Once every option is read, --live: the live view's format, a watch of
// kLiveIntervalMs unless --watch gave one. 0 with why when another format
// or -o was asked for too.
int TakeLive(RunOptions* options, char* why, size_t whySize);

#endif
