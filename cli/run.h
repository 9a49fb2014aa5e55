// What every part of a run shares, from the command line to the end: the
// settings and options read, the log, the -o file, and the
// rules for messages and exit statuses that the format's row sets.
#ifndef CLI_RUN_H
#define CLI_RUN_H

#include <stdio.h>

#include "cli/option_reader.h"
#include "cli/run_settings.h"
#include "cli/trace_output.h"
#include "live/live_view.h"
#include "report/exit_status.h"
#include "report/file_output.h"
#include "report/standard_output.h"
#include "report/visit_writer.h"
#include "visit/log_sink.h"

// What ReadRun returns beside an exit status.
enum {
    kGoOn = -1,       // run the mode
    kTextShown = -2,  // help or version written, nothing to run
};

struct Run {
    RunSettings settings;
    RunOptions options;
    LogSink log;
    OutOutput out;                        // standard output, or -o's file through its routing
    FileOutput outputFile;                // -o
    TraceOutput trace;                    // --trace; closed: none
    char logShown[kSettingErrorSize];     // the log's path as messages show it
    char outputShown[kSettingErrorSize];  // -o's likewise
    int logError;                         // the first failed log write, once reported
    int outputWasClosed;                  // standard output was closed when the program started
};

// The standard descriptors, the options and settings, the log and the -o
// file: kGoOn, kTextShown, or the exit status of a refusal.
class VisitRound;

int ReadRun(Run* run, int argc, char** argv);

// The room a round of the run's list needs, made once, for the run's whole
// length; 0, said on stderr, when it cannot be had.
int MakeRoundRoom(VisitRound* round, const Run& run);

// Output meant for scripts, monitors or a watcher's screen: no banner, prompt or key wait.
int QuietOutput(const Run& run);
// The status of a run that could not go on: the format's, where it has one.
int FailureStatus(const Run& run, int usual);
// The format's writer for the mode, writing through run->out: to standard
// output itself, or through -o's routing. view: the screen a watch lends
// the live view; nullptr: none.
VisitWriter* StartFormatWriter(Run* run, LiveView* view);
// A message on stderr, and the format's own line for it where it has one.
void SayWhy(const Run& run, const char* message);
// Says the first log write error once.
void ReportLogError(Run* run, int error);

// The channel from the operand, or else the first word of standard input,
// which meets the operand's rules. 0 after saying why there is none.
int ReadChannel(Run* run);
// 1, or 0 after saying why the socket library cannot serve.
int StartSocketLibrary(Run* run);
// A watch's lines are one stream: its -o file replaces FILE now, and each
// line is in FILE once flushed, as on standard output. 1, or 0 after saying why.
int StreamOutputFile(Run* run);
// Closes the log, replaces the -o file and closes standard output, each
// checked: kExitDone, or kExitOutputLost after saying what was lost.
int FinishOutput(Run* run);

#endif
