#include "report/format_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "report/console_writer.h"
#include "report/exit_status.h"
#include "report/json_line.h"
#include "report/live_writer.h"
#include "report/nagios_check.h"
#include "report/prometheus_metrics.h"
#include "report/watch_lines.h"

namespace {

ConsoleWriter consoleWriter;
JsonLineWriter jsonWriter;
NagiosCheckWriter nagiosWriter;
PrometheusMetricsWriter metricsWriter;
WatchLinesWriter watchLinesWriter;
LiveWriter liveWriter;

VisitWriter* StartConsole(const WriterSetup& s) {
    if (!consoleWriter.Start(*s.servers, s.inParallel, s.channel, s.out)) {
        fprintf(stderr, "opscan: no memory for %d servers' console text\n", s.servers->count);
        _Exit(kExitCannotStart);
    }
    return &consoleWriter;
}

VisitWriter* StartWatchLines(const WriterSetup& s) {
    watchLinesWriter.Start(*s.servers, s.wholeList, s.out);
    return &watchLinesWriter;
}

// Without a screen (the Win32 build has none) the watch writes its lines.
VisitWriter* StartLive(const WriterSetup& s) {
    if (liveWriter.Start(*s.servers, s.wholeList, s.channel, s.intervalMs, s.view, s.out)) return &liveWriter;
    return StartWatchLines(s);
}

VisitWriter* StartJson(const WriterSetup& s) {
    jsonWriter.Start(*s.servers, s.wholeList, s.channel, 0, s.out);
    return &jsonWriter;
}

VisitWriter* StartWatchJson(const WriterSetup& s) {
    jsonWriter.Start(*s.servers, s.wholeList, s.channel, 1, s.out);
    return &jsonWriter;
}

// -w and -c where given, else the defaults for the list.
VisitWriter* StartCheck(const WriterSetup& s) {
    NagiosThresholds thresholds;
    SetDefaultThresholds(&thresholds, s.servers->count);
    if (s.warning != nullptr) thresholds.warning = *s.warning;
    if (s.critical != nullptr) thresholds.critical = *s.critical;
    nagiosWriter.Start(thresholds, s.out);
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

const FormatRow kFormats[] = {
    // name, {scan, watch, exporter}, {refusals}, quiet, scheduled, bounded run, thresholds, replaces -o, terminal,
    // failure status, line
    {"text", {StartConsole, StartWatchLines, nullptr}, {nullptr, nullptr, nullptr}, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {"json", {StartJson, StartWatchJson, nullptr}, {nullptr, nullptr, nullptr}, 1, 0, 0, 0, 0, 0, 0, nullptr},
    {"nagios",
     {StartCheck, nullptr, nullptr},
     {nullptr, "the scheduler repeats the check", nullptr},
     1,
     1,
     1,
     1,
     0,
     0,
     kNagiosUnknown,
     WriteUnknownLine},
    {"prometheus",
     {StartMetrics, StartWatchMetrics, nullptr},
     {nullptr, nullptr, nullptr},
     1,
     1,
     0,
     0,
     1,
     0,
     0,
     nullptr},
};

// Asked for by --live alone, so that --format's names stay as they were.
const FormatRow kLiveFormat = {
    "live", {nullptr, StartLive, nullptr}, {nullptr, nullptr, nullptr}, 1, 0, 0, 0, 0, 1, 0, nullptr,
};

}  // namespace

const FormatRow* FindFormat(const char* name) {
    for (const FormatRow& row : kFormats) {
        if (strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

const FormatRow* DefaultFormat() { return &kFormats[0]; }

const FormatRow* LiveFormat() { return &kLiveFormat; }

void AppendFormatNames(char* into, size_t size) {
    for (const FormatRow& row : kFormats) {
        size_t used = strlen(into);
        // into must hold terminated text shorter than size, or size - used would wrap. Once it is
        // full, each further call writes only the terminator.
        snprintf(into + used, size - used, "%s%s", &row == kFormats ? "" : ", ", row.name);
    }
}
