/*
 * Turns the watch's option texts into RunOptions fields; SetLive only notes the flag, and TakeLive
 * applies it once every option is read, so their order does not matter.
 */
#include "cli/watch_options.h"

#include <stdio.h>
#include <string.h>

#include "cli/run_settings.h"
#include "text/ascii.h"

int ReadWatchInterval(const char* text, RunOptions* options, char* why, size_t whySize) {
    const SecondsSetting interval = {kWatchIntervalMinMs, kWatchIntervalMaxMs, "1 to 86400", "the interval"};
    return ReadSecondsAsMs(text, interval, &options->watchMs, why, whySize);
}

int SetLive(const char*, RunOptions* options, char*, size_t) {
    options->live = 1;
    return 1;
}

int TakeLive(RunOptions* options, char* why, size_t whySize) {
    if (options->format != DefaultFormat() || options->outputPath != nullptr) {
        snprintf(why, whySize, "--live draws on the terminal: it goes with no --json, --format or -o");
        return 0;
    }
    options->format = LiveFormat();
    // 0 can only mean that no interval was given, as the least one accepted is 1000 ms.
    if (options->watchMs == 0) options->watchMs = kLiveIntervalMs;
    return 1;
}

int ReadWatchCount(const char* text, RunOptions* options, char* why, size_t whySize) {
    unsigned long count = 0;
    // 0 is refused because a watchCount of 0 runs rounds until a stop; a refused text leaves
    // watchCount as it was.
    if (!ReadPlainDecimal(text, strlen(text), kWatchCountMax, &count) || count == 0) {
        snprintf(why, whySize, "not a count of rounds from 1 to 1000000000");
        return 0;
    }
    options->watchCount = count;
    return 1;
}
