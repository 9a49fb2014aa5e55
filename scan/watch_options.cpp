/*
 * Turns the text of the watch options into ScanOptions fields, then judges the options as a whole.
 * Each reader sees one option alone and may run in any order, so conflicts between options wait
 * for CheckWatchOptions, which has to run after all of them.
 */
#include "scan/watch_options.h"

#include <stdio.h>
#include <string.h>

#include "platform/terminal_screen.h"
#include "scan/scan_settings.h"
#include "text/ascii.h"

int ReadWatchInterval(const char* text, ScanOptions* options, char* why, size_t whySize) {
    const SecondsSetting interval = {kWatchIntervalMinMs, kWatchIntervalMaxMs, "1 to 86400", "the interval"};
    return ReadSecondsAsMs(text, interval, &options->watchMs, why, whySize);
}

int ReadWatchCount(const char* text, ScanOptions* options, char* why, size_t whySize) {
    unsigned long count = 0;
    // Zero is refused apart from the upper bound: a WatchPlan with rounds of 0 runs until a stop.
    if (!ReadPlainDecimal(text, strlen(text), kWatchCountMax, &count) || count == 0) {
        snprintf(why, whySize, "not a count of rounds from 1 to 1000000000");
        return 0;
    }
    options->watchCount = count;
    return 1;
}

int SetLive(const char*, ScanOptions* options, char*, size_t) {
    options->live = 1;
    return 1;
}

int CheckWatchOptions(ScanSettings* settings, const ScanOptions& options, char* why, size_t whySize) {
    // An interval of 0 means no watch and skips the checks of --live too. SetLive leaves watchMs
    // alone, so the interval must be filled in before this.
    if (options.watchMs == 0) return 1;
    if (options.live && (options.format != kFormatText || options.outputPath != nullptr)) {
        snprintf(why, whySize, "--live draws on the terminal: it goes with no --json, --format or -o");
        return 0;
    }
    if (options.live && !TerminalIsStandardOutput()) {
        snprintf(why, whySize, "--live needs a terminal on standard output");
        return 0;
    }
    if (options.format == kFormatNagios) {
        snprintf(why, whySize, "--watch does not go with --format=nagios: the scheduler repeats the check");
        return 0;
    }
    if (options.format == kFormatPrometheus && options.outputPath == nullptr) {
        snprintf(why, whySize, "--watch with --format=prometheus needs -o FILE, replaced after every round");
        return 0;
    }
    // Comes last, so that refused options leave settings unchanged.
    if (settings->timeoutMs == 0) settings->timeoutMs = kWatchTimeoutMs;
    return 1;
}
