/*
 * Reads the monitoring options and fits the rest of the run to them. The readers store values in
 * ScanOptions and note whether a range was given; CheckMonitorOptions then refuses bad
 * combinations and fills settings still at 0, and ChosenThresholds merges the given ranges with
 * the defaults. The check has to follow all the readers, since a later option could change the
 * format it tests.
 */
#include "scan/monitor_options.h"

#include <stdio.h>
#include <string.h>

namespace {

const struct {
    const char* name;
    OutputFormat format;
} kFormats[] = {
    {"text", kFormatText},
    {"json", kFormatJson},
    {"nagios", kFormatNagios},
    {"prometheus", kFormatPrometheus},
};

int ReadRange(const char* value, NagiosRange* range, int* given, char* why, size_t whySize) {
    // A refused value leaves given as it was, so the range does not count as chosen.
    if (!ReadNagiosRange(value, range, why, whySize)) return 0;
    *given = 1;
    return 1;
}

}  // namespace

int ReadFormat(const char* value, ScanOptions* options, char* why, size_t whySize) {
    for (const auto& f : kFormats) {
        if (strcmp(value, f.name) != 0) continue;
        options->format = f.format;
        // Set both ways, so that text after json turns it off again.
        options->json = f.format == kFormatJson;
        return 1;
    }
    snprintf(why, whySize, "not one of text, json, nagios, prometheus");
    return 0;
}

int ReadOutputPath(const char* value, ScanOptions* options, char*, size_t) {
    options->outputPath = value;
    return 1;
}

int ReadWarningRange(const char* value, ScanOptions* options, char* why, size_t whySize) {
    return ReadRange(value, &options->warning, &options->warningGiven, why, whySize);
}

int ReadCriticalRange(const char* value, ScanOptions* options, char* why, size_t whySize) {
    return ReadRange(value, &options->critical, &options->criticalGiven, why, whySize);
}

int IsMonitorFormat(OutputFormat format) { return format == kFormatNagios || format == kFormatPrometheus; }

int CheckMonitorOptions(ScanSettings* settings, const ScanOptions& options, char* why, size_t whySize) {
    if ((options.warningGiven || options.criticalGiven) && options.format != kFormatNagios) {
        snprintf(why, whySize, "--warning and --critical go with --format=nagios only");
        return 0;
    }
    if (!IsMonitorFormat(options.format)) return 1;
    if (options.channel == nullptr) {
        snprintf(why, whySize, "--format=%s needs the channel as the operand",
                 options.format == kFormatNagios ? "nagios" : "prometheus");
        return 0;
    }
    // Zero stands for not chosen: 3000 stays as it is, 0 becomes 10000.
    if (settings->timeoutMs == 0) settings->timeoutMs = kMonitorTimeoutMs;
    // Prometheus output stops here and keeps its maxTimeMs and parallel as they were.
    if (options.format != kFormatNagios) return 1;
    if (settings->maxTimeMs == 0) settings->maxTimeMs = kMonitorTimeoutMs;
    if (settings->parallel == 0) settings->parallel = settings->serverCount;
    return 1;
}

NagiosThresholds ChosenThresholds(const ScanSettings& settings, const ScanOptions& options) {
    NagiosThresholds thresholds;
    // Defaults go in first, so giving one range leaves the other at its default.
    SetDefaultThresholds(&thresholds, settings.serverCount);
    if (options.warningGiven) thresholds.warning = options.warning;
    if (options.criticalGiven) thresholds.critical = options.critical;
    return thresholds;
}
