/*
 * Maps a format's name to a row of a constant table, and the row to the functions that start its
 * writer in each run mode. A caller finds a row by name or takes the default, then calls the start
 * function of its mode, which sets up one of the static writers and returns it. Each writer is a
 * single shared object, so starting it again changes the one handed out before.
 */
#include "report/format_table.h"

#include <stdio.h>
#include <string.h>

#include "report/console_writer.h"
#include "report/json_line.h"
#include "report/prometheus_metrics.h"
#include "report/watch_lines.h"

namespace {

ConsoleWriter consoleWriter;
JsonLineWriter jsonWriter;
NagiosCheckWriter nagiosWriter;
PrometheusMetricsWriter metricsWriter;
WatchLinesWriter watchLinesWriter;

VisitWriter* StartConsole(const WriterSetup& s) {
    consoleWriter.Start(*s.settings, s.channel, s.out);
    return &consoleWriter;
}

VisitWriter* StartWatchLines(const WriterSetup& s) {
    watchLinesWriter.Start(*s.settings, s.out);
    return &watchLinesWriter;
}

VisitWriter* StartJson(const WriterSetup& s) {
    jsonWriter.Start(*s.settings, s.channel, 0, s.out);
    return &jsonWriter;
}

VisitWriter* StartWatchJson(const WriterSetup& s) {
    // The same object as StartJson uses; the 1 adds the watch's fields and skips unchanged visits.
    jsonWriter.Start(*s.settings, s.channel, 1, s.out);
    return &jsonWriter;
}

VisitWriter* StartCheck(const WriterSetup& s) {
    nagiosWriter.Start(s.thresholds, s.out);
    return &nagiosWriter;
}

VisitWriter* StartMetrics(const WriterSetup& s) {
    metricsWriter.Start(s.out, nullptr);
    return &metricsWriter;
}

// Nothing goes through standard output: each round replaces the file.
VisitWriter* StartWatchMetrics(const WriterSetup& s) {
    metricsWriter.Start(s.out, s.outputPath);
    return &metricsWriter;
}

// The first row is the default. Values go by position, so a new FormatRow field needs its place in
// every row.
const FormatRow kFormats[] = {
    // name, {scan, watch}, {refusals}, quiet, scheduled, bounded run, thresholds, replaces -o, terminal,
    // failure status, line
    {"text", {StartConsole, StartWatchLines}, {nullptr, nullptr}, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {"json", {StartJson, StartWatchJson}, {nullptr, nullptr}, 1, 0, 0, 0, 0, 0, 0, nullptr},
    {"nagios",
     {StartCheck, nullptr},
     {nullptr, "the scheduler repeats the check"},
     1,
     1,
     1,
     1,
     0,
     0,
     kNagiosUnknown,
     WriteUnknownLine},
    {"prometheus", {StartMetrics, StartWatchMetrics}, {nullptr, nullptr}, 1, 1, 0, 0, 1, 0, 0, nullptr},
};

}  // namespace

const FormatRow* FindFormat(const char* name) {
    for (const FormatRow& row : kFormats) {
        if (strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

const FormatRow* DefaultFormat() { return &kFormats[0]; }

void AppendFormatNames(char* into, size_t size) {
    for (const FormatRow& row : kFormats) {
        size_t used = strlen(into);
        // into must hold terminated text shorter than size, or size - used would wrap. Once it is
        // full, each further call writes only the terminator.
        snprintf(into + used, size - used, "%s%s", &row == kFormats ? "" : ", ", row.name);
    }
}
