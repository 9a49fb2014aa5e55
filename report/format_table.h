// The output formats, one row each: everything the driver needs to know of
// a format is read from its row, never asked of the format by name.
#ifndef REPORT_FORMAT_TABLE_H
#define REPORT_FORMAT_TABLE_H

#include <stddef.h>

#include "report/nagios_range.h"
#include "report/visit_writer.h"
#include "text/output.h"
#include "visit/server_list.h"

class LiveView;

// How opscan runs (cli/mode_table.h): a mode that comes later adds a value
// here, and a column of writers to every format's row.
enum RunMode { kModeScan, kModeWatch, kModeExporter, kModeCount };

// What a writer is started with; each takes what it needs.
struct WriterSetup {
    const ServerList* servers;
    const char* channel;
    int wholeList;                // --all
    int inParallel;               // -j: visits run at once
    const NagiosRange* warning;   // the check plugin's -w; nullptr: the default
    const NagiosRange* critical;  // -c likewise
    Output* out;                  // standard output, or -o's file through it
    const char* outputPath;       // -o; nullptr: none
    unsigned intervalMs;          // a watch's rounds
    LiveView* view;               // the screen a watch lends the live view, whose keys it reads
};

typedef VisitWriter* (*StartWriter)(const WriterSetup& setup);
// Writes the line a run that cannot go on gives, for `message`, to standard output.
typedef void (*FailureLine)(const char* message);

struct FormatRow {
    const char* name;                 // as --format takes it
    StartWriter start[kModeCount];    // the format's writer in each mode; nullptr: none (the exporter answers itself)
    const char* refusal[kModeCount];  // why a mode refuses it, after "--watch does not go with --format=NAME: "
    int quiet;                        // no banner, prompt or key wait
    int scheduled;                    // run by a scheduler: the channel is the operand, the timeout defaults
    int boundedRun;                   // killed when it overruns: visits at once and --max-time by default
    int thresholds;                   // takes -w and -c
    int replacesFileEachRound;        // in a watch it replaces -o after every round, so -o is needed
    int needsTerminal;                // draws on a terminal: refused when standard output is none
    int failureStatus;                // the exit status of every run that cannot go on; 0: each its own
    FailureLine failureLine;          // nullptr: none
};

// The row named `name`, or nullptr.
const FormatRow* FindFormat(const char* name);
// The default: console text.
const FormatRow* DefaultFormat();
// The live view, a watch's screen: asked for by --live, never named by --format.
const FormatRow* LiveFormat();
// Appends "text, json, nagios, prometheus" to the text in `into`, for a message.
void AppendFormatNames(char* into, size_t size);

#endif
