/*
 * Reads the round interval and the round count into ScanOptions through the shared number readers;
 * refused text leaves the option as it was.
 */
#include "cli/watch_options.h"

#include <stdio.h>
#include <string.h>

#include "cli/settings.h"
#include "text/ascii.h"

int ReadWatchInterval(const char* text, ScanOptions* options, char* why, size_t whySize) {
    // Empty text is refused here, not taken as the default, and text must not be null.
    const SecondsSetting interval = {kWatchIntervalMinMs, kWatchIntervalMaxMs, "1 to 86400", "the interval"};
    return ReadSecondsAsMs(text, interval, &options->watchMs, why, whySize);
}

int ReadWatchCount(const char* text, ScanOptions* options, char* why, size_t whySize) {
    unsigned long count = 0;
    if (!ReadPlainDecimal(text, strlen(text), kWatchCountMax, &count) || count == 0) {
        snprintf(why, whySize, "not a count of rounds from 1 to 1000000000");
        return 0;
    }
    options->watchCount = count;
    return 1;
}
