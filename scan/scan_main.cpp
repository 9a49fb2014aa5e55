// opscan: asks each chat server in turn who holds operator status in a
// channel, prints what each says, and waits for a key before it exits.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_replace.h"
#include "platform/first_error.h"
#include "platform/net.h"
#include "platform/stop_signals.h"
#include "platform/stop_wait.h"
#include "platform/wall_clock.h"
#include "scan/console_block.h"
#include "scan/file_output.h"
#include "scan/json_line.h"
#include "scan/log_sink.h"
#include "scan/monitor_options.h"
#include "scan/read_word.h"
#include "scan/report/nagios_check.h"
#include "scan/report/prometheus_metrics.h"
#include "scan/scan_options.h"
#include "scan/scan_output.h"
#include "scan/scan_parallel.h"
#include "scan/watch_run.h"
#include "scan/watch_visits.h"
#include "serve/exporter.h"
#include "text/bounded_text.h"

namespace {

const uint16_t kSocketVersion = 0x0101;
enum {
    kInputBufferSize = 4096,
    kExitScanned = 0,
    kExitSocketLibrary = 1,
    kExitNoStopWait = 1,  // a watch that cannot wait for a stop cannot end well
    kExitBadSetting = 2,
    kExitOutputLost = 3,
    kExitUnknown = 3,  // the check plugin's UNKNOWN: bad options, settings, start-up or output
    kGoOn = -1,        // PrepareScan: scan
    kTextShown = -2,   // PrepareScan: help or version written, nothing to scan
};

char inputBuffer[kInputBufferSize];  // so reading the channel allocates nothing
ScanSettings settings;
ScanOptions options;
char channel[kChannelSize];
char logShown[kSettingErrorSize];  // the log's path as messages show it
int logError = 0;                  // the first failed log write, once reported
int outputWasClosed = 0;           // standard output was closed when the program started

LogSink logSink;
OutOutput out;
ConsoleWriter consoleWriter;
JsonLineWriter jsonWriter;
NagiosCheckWriter nagiosWriter;
PrometheusMetricsWriter metricsWriter;
VisitWriter* writer = nullptr;         // the format's, picked once
VisitRecord records[kServerCountMax];  // every visit's, for the writer at the scan's end
FileOutput outputFile;                 // -o
char outputShown[kSettingErrorSize];

// Output meant for scripts, monitors or a watcher's screen: no banner, prompt or key wait.
int QuietOutput() { return options.json || IsMonitorFormat(options.format) || options.watchMs != 0; }

// Messages that the scan's own output must not carry go to stderr then.
FILE* MessageStream() { return QuietOutput() ? stderr : stdout; }

// A check that cannot run still gives its scheduler a status line.
void ShowUnknown(const char* message) {
    if (options.format != kFormatNagios || options.listenGiven) return;
    char storage[kSettingErrorSize * 4];
    LineBuilder line(storage, sizeof storage);
    line.AppendText("OPSCAN UNKNOWN - ");
    AppendPluginText(&line, message);
    line.Append("\n", 1);
    fputs(line.Text(), stdout);
}

// A message on stderr, and for a check its UNKNOWN line too.
void SayWhy(const char* message) {
    fprintf(stderr, "opscan: %s\n", message);
    ShowUnknown(message);
}

// The status of a scan that could not run: the check plugin's is UNKNOWN
// (an exporter is never a check plugin, whatever the format).
int FailureStatus(int usual) { return options.format == kFormatNagios && !options.listenGiven ? kExitUnknown : usual; }

int RefusalStatus() { return FailureStatus(kExitBadSetting); }

void ReportLogError(int error) {
    if (error == 0 || !KeepFirstError(&logError, error)) return;
    fprintf(stderr, "opscan: log %s: write error: %s\n", logShown, strerror(error));
}

// The format's writer, ready for the scan.
VisitWriter* PickWriter() {
    switch (options.format) {
        case kFormatJson: jsonWriter.Start(channel); return &jsonWriter;
        case kFormatNagios: nagiosWriter.Start(ChosenThresholds(settings, options), &out); return &nagiosWriter;
        case kFormatPrometheus: metricsWriter.Start(nullptr, &out); return &metricsWriter;
        case kFormatText: break;
    }
    consoleWriter.Start(settings, channel, settings.parallel > 0);
    return &consoleWriter;
}

// A visit's result, handed to the writer in list order.
void Deliver(int index, const VisitRecord& outcome, void*) {
    records[index] = outcome;
    writer->EndVisit(index, settings.servers[index], outcome);
    ReportLogError(logSink.FirstError());
}

// The channel from the operand, or else the first word of standard input,
// which meets the operand's rules. 0 after saying why there is none.
int ReadChannel() {
    if (options.channel != nullptr) {
        CopyText(channel, sizeof channel, options.channel);
        return 1;
    }
    if (!QuietOutput()) {
        printf("Enter channel to check: ");
        FlushOut();
    }
    int cut = 0;
    int heldNul = 0;
    if (!ReadWord(stdin, channel, sizeof channel, &cut, &heldNul)) {
        FlushOut();
        fprintf(stderr, "opscan: no channel given\n");
        return 0;
    }
    if (cut) fprintf(stderr, "opscan: channel name cut to %d bytes\n", kChannelSize - 1);
    char why[kSettingErrorSize];
    if (heldNul) snprintf(why, sizeof why, "the channel holds a NUL byte");
    if (heldNul || !CheckChannel(channel, why, sizeof why)) {
        FlushOut();
        fprintf(stderr, "opscan: %s\n", why);
        return 0;
    }
    return 1;
}

int StartSocketLibrary() {
    uint16_t granted = 0;
    const char* problem = nullptr;
    if (!NetStartup(kSocketVersion, &granted)) {
        problem = "Cannot initialize socket library.";
    } else if (granted != kSocketVersion) {
        problem = "Incorrect socket library version.";
        NetCleanup();
    }
    if (problem == nullptr) return 1;
    fprintf(MessageStream(), "%s\n", problem);
    ShowUnknown(problem);
    outputFile.Discard();
    return 0;
}

// The output file is begun before anything is written, so that a path that
// cannot be written is refused before the scan.
int OpenOutputFile() {
    EscapeControlBytes(outputShown, sizeof outputShown, options.outputPath);
    if (!outputFile.Open(options.outputPath)) {
        char message[kSettingErrorSize * 2];
        const char* why = outputFile.TempFileFailed() ? "no temporary file can be made beside it: " : "";
        snprintf(message, sizeof message, "--output: cannot write %s: %s%s", outputShown, why, strerror(errno));
        SayWhy(message);
        return 0;
    }
    RouteOutput(&outputFile);
    return 1;
}

// FILE must not be one of the run's own files, whatever name reaches it:
// the replace would lose the log, or the list of servers. 0 after saying why.
int OutputSparesInputs() {
    const char* clash = nullptr;
    if (settings.logPath != nullptr && SameExistingFile(options.outputPath, settings.logPath)) {
        clash = "the log";
    } else if (options.serversFile != nullptr && strcmp(options.serversFile, "-") != 0 &&
               SameExistingFile(options.outputPath, options.serversFile)) {
        clash = "the servers file";
    }
    if (clash == nullptr) return 1;
    char shown[kSettingErrorSize];
    char message[kSettingErrorSize * 2];
    EscapeControlBytes(shown, sizeof shown, options.outputPath);
    snprintf(message, sizeof message, "--output: %s is %s", shown, clash);
    SayWhy(message);
    return 0;
}

// Opened once, before any visit, so that a log that cannot be appended to is refused at start.
int OpenLog() {
    EscapeControlBytes(logShown, sizeof logShown, settings.logPath);
    if (logSink.Open(settings.logPath)) return 1;
    char message[kSettingErrorSize * 2];
    snprintf(message, sizeof message, "%s: cannot open %s for appending: %s", settings.logOrigin, logShown,
             strerror(errno));
    SayWhy(message);
    return 0;
}

// Settings and the log; kGoOn, kTextShown, or the exit status.
int PrepareScan(int argc, char** argv) {
    char why[kSettingErrorSize];
    const CommandLineResult request = ReadCommandLine(argc, argv, &settings, &options, why, sizeof why);
    if (QuietOutput() && request != kShowHelp && request != kShowVersion) ConsoleOutputAsWritten();
    switch (request) {
        case kShowHelp: WriteUsage(stdout); return kTextShown;
        case kShowVersion: printf("opscan %s\n", OPSCAN_VERSION); return kTextShown;
        case kUsageError:
            fprintf(stderr, "opscan: %s\nTry 'opscan --help'.\n", why);
            ShowUnknown(why);
            return RefusalStatus();
        case kSettingError: SayWhy(why); return RefusalStatus();
        case kRunScan: break;
    }
    if (settings.logPath != nullptr && !OpenLog()) return RefusalStatus();
    if (options.outputPath == nullptr) return kGoOn;
    return OutputSparesInputs() && OpenOutputFile() ? kGoOn : RefusalStatus();
}

// Standard output checked at the end, as every write to the log was.
int FinishOutput() {
    logSink.Close();
    ReportLogError(logSink.FirstError());
    int fileError = 0;
    if (outputFile.IsOpen()) {
        RouteOutput(nullptr);
        fileError = outputFile.Commit();
        if (fileError != 0) {
            char message[kSettingErrorSize * 2];
            snprintf(message, sizeof message, "--output: write error on %s: %s", outputShown, strerror(fileError));
            SayWhy(message);
        }
    }
    int outError = CloseOut();
    // Descriptor 1 was closed at start: what went to the null device in its place is lost.
    if (outError == 0 && outputWasClosed) outError = EBADF;
    if (outError != 0) fprintf(stderr, "opscan: write error on standard output: %s\n", strerror(outError));
    return outError != 0 || logError != 0 || fileError != 0 ? kExitOutputLost : kExitScanned;
}

// Every visit that ended is written by now; the stop then ends the process
// as it would have. A file of -o is replaced only by a whole scan: it is left as it was.
void EndByStop() {
    logSink.Close();
    outputFile.Discard();
    StopEndProcess();
}

// The first stop wakes the watch wherever it waits; a second ends the
// process at once (platform/stop_signals.h).
void WakeTheWatch(void*) {
    StopWaitAsk();
    WakeWatchVisits();
}

// The rounds, then the process ends with the visit threads still waiting,
// so that no destructor runs under them. A watch ended by a stop ends
// well: its summary is its last word.
[[noreturn]] void Watch() {
    if (!StartSocketLibrary()) _Exit(kExitSocketLibrary);
    if (!StopWaitOpen()) {
        fprintf(stderr, "opscan: cannot wait for a stop: %s\n", strerror(errno));
        _Exit(kExitNoStopWait);
    }
    StopSignalsCatch(WakeTheWatch, nullptr);  // before any visit thread starts, so none takes a signal
    if (!ReadChannel()) {
        CloseOut();
        _Exit(kExitBadSetting);
    }
    WatchPlan plan = {options.watchMs, options.watchCount, options.json, settings.readWholeList, nullptr, &logSink};
    if (options.format == kFormatPrometheus) {
        // Replaced after every round, not at the end: nothing goes through standard output.
        RouteOutput(nullptr);
        outputFile.Discard();
        plan.metricsPath = options.outputPath;
    }
    int metricsError = 0;
    RunWatch(settings, channel, plan, &metricsError);
    int status = FinishOutput();
    _Exit(metricsError != 0 ? kExitOutputLost : status);
}

// The exporter, until a stop.
int Serve() {
    if (!StartSocketLibrary()) return kExitSocketLibrary;
    int served = RunExporter(&settings, options, &logSink);
    int finished = FinishOutput();
    return served != 0 ? served : finished;
}

}  // namespace

int main(int argc, char** argv) {
    outputWasClosed = ConsoleEnsureStandardDescriptors();
    ConsoleSetUpOutput();
    setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
    int status = PrepareScan(argc, argv);
    if (status == kTextShown) return FinishOutput();
    if (status != kGoOn) return status;
    if (options.listenGiven) return Serve();
    if (options.watchMs != 0) Watch();

    if (!QuietOutput()) {
        const char banner[] = "opscan - who has channel operator status, server by server\n\n";
        WriteOut(banner, sizeof banner - 1);
    }
    if (!StartSocketLibrary()) return FailureStatus(kExitSocketLibrary);
    if (!ReadChannel()) {
        CloseOut();
        return kExitBadSetting;
    }
    // Every format's writer writes through WriteOut: to standard output itself, or through -o's routing.
    writer = PickWriter();
    VisitPlan plan = {&settings, channel, &logSink, writer};
    uint64_t startedMs = MonotonicMs();
    VisitAll(plan, Deliver, nullptr);
    if (StopAsked()) EndByStop();
    ScanReport scan = {channel,
                       settings.servers,
                       records,
                       settings.serverCount,
                       settings.readWholeList,
                       MonotonicMs() - startedMs,
                       WallClockUnixMs(),
                       settings.maxTimeMs};
    writer->EndScan(scan);

    if (!QuietOutput() && !options.noWait) {
        printf("Enter any key to exit: ");
        FlushOut();
        ConsoleWaitForKey();
    }
    int finished = FinishOutput();
    return finished != kExitScanned ? finished : writer->ExitStatus();
}
