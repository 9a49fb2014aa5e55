#include "cli/format_options.h"

#include <stdio.h>
#include <string.h>

#include "cli/mode_table.h"
#include "platform/console.h"

namespace {

int ReadRange(const char* value, NagiosRange* range, int* given, char* why, size_t whySize) {
    // The flag is raised only for a range that was read, so a raised flag means the range can be
    // used.
    if (!ReadNagiosRange(value, range, why, whySize)) return 0;
    *given = 1;
    return 1;
}

}  // namespace

int ReadFormat(const char* value, RunOptions* options, char* why, size_t whySize) {
    const FormatRow* row = FindFormat(value);
    if (row != nullptr) {
        options->format = row;
        return 1;
    }
    char names[128] = "";
    AppendFormatNames(names, sizeof names);
    snprintf(why, whySize, "not one of %s", names);
    return 0;
}

int ReadOutputPath(const char* value, RunOptions* options, char*, size_t) {
    options->outputPath = value;
    return 1;
}

int ReadWarningRange(const char* value, RunOptions* options, char* why, size_t whySize) {
    return ReadRange(value, &options->warning, &options->warningGiven, why, whySize);
}

int ReadCriticalRange(const char* value, RunOptions* options, char* why, size_t whySize) {
    return ReadRange(value, &options->critical, &options->criticalGiven, why, whySize);
}

int CheckFormatOptions(RunSettings* settings, const RunOptions& options, char* why, size_t whySize) {
    const FormatRow& format = *options.format;
    RunMode mode = options.mode->mode;
    if ((options.warningGiven || options.criticalGiven) && !format.thresholds) {
        snprintf(why, whySize, "--warning and --critical go with --format=nagios only");
    } else if (format.scheduled && settings->channel[0] == '\0') {
        snprintf(why, whySize, "--format=%s needs the channel as the operand", format.name);
    } else if (format.start[mode] == nullptr && mode == kModeWatch) {
        snprintf(why, whySize, "--watch does not go with --format=%s: %s", format.name, format.refusal[mode]);
    } else if (format.start[mode] == nullptr) {
        snprintf(why, whySize, "--format=%s goes with --watch only", format.name);
    } else if (mode == kModeWatch && format.replacesFileEachRound && options.outputPath == nullptr) {
        snprintf(why, whySize, "--watch with --format=%s needs -o FILE, replaced after every round", format.name);
    } else if (format.needsTerminal && !ConsoleIsOutput()) {
        snprintf(why, whySize, "--%s needs a terminal on standard output", format.name);
    } else {
        if (settings->timeoutMs == 0 && (format.scheduled || mode == kModeWatch)) {
            settings->timeoutMs = kScheduledTimeoutMs;
        }
        if (format.boundedRun && settings->maxTimeMs == 0) settings->maxTimeMs = kScheduledTimeoutMs;
        if (format.boundedRun && settings->parallel == 0) settings->parallel = settings->servers.count;
        return 1;
    }
    return 0;
}
