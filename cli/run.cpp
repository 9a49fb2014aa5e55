#include "cli/run.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "cli/mode_table.h"
#include "cli/read_word.h"
#include "cli/run_settings.h"
#include "platform/console.h"
#include "platform/file_replace.h"
#include "platform/first_error.h"
#include "platform/net.h"
#include "text/bounded_text.h"
#include "visit/visit_round.h"

namespace {

const uint16_t kSocketVersion = 0x0101;
enum { kInputBufferSize = 4096 };
char inputBuffer[kInputBufferSize];  // so reading the channel allocates nothing

// Messages that the run's own output must not carry go to stderr then.
FILE* MessageStream(const Run& run) { return QuietOutput(run) ? stderr : stdout; }

// Only a mode whose output is the format's is a check plugin when the format is one.
void ShowUnknown(const Run& run, const char* message) {
    if (!run.options.mode->writesFormat) return;
    if (run.options.format->failureLine != nullptr) run.options.format->failureLine(message);
}

// The output file is begun before anything is written, so that a path that
// cannot be written is refused before the scan.
int OpenOutputFile(Run* run) {
    // Filled before the open because both the refusal below and FinishOutput's write error print
    // it.
    EscapeControlBytes(run->outputShown, sizeof run->outputShown, run->options.outputPath);
    if (!run->outputFile.Open(run->options.outputPath)) {
        char message[kSettingErrorSize * 2];
        const char* why = run->outputFile.TempFileFailed() ? "no temporary file can be made beside it: " : "";
        snprintf(message, sizeof message, "--output: cannot write %s: %s%s", run->outputShown, why, strerror(errno));
        SayWhy(*run, message);
        return 0;
    }
    // Routed only once the file is open; FinishOutput takes the routing off again before it
    // commits.
    RouteOutput(&run->outputFile);
    return 1;
}

// FILE must not be one of the run's own files, whatever name reaches it:
// the replace would lose the log, or the list of servers. 0 after saying why.
int OutputSparesInputs(const Run& run) {
    // Stays null while no clash is found. The log is tested first, so a path that matches both
    // files is reported as the log.
    const char* clash = nullptr;
    const char* path = run.options.outputPath;
    if (run.settings.logPath != nullptr && SameExistingFile(path, run.settings.logPath)) {
        clash = "the log";
    } else if (run.options.serversFile != nullptr && strcmp(run.options.serversFile, "-") != 0 &&
               SameExistingFile(path, run.options.serversFile)) {
        clash = "the servers file";
    }
    if (clash == nullptr) return 1;
    char shown[kSettingErrorSize];
    char message[kSettingErrorSize * 2];
    EscapeControlBytes(shown, sizeof shown, path);
    snprintf(message, sizeof message, "--output: %s is %s", shown, clash);
    SayWhy(run, message);
    return 0;
}

// Opened once, before any visit, so that a log that cannot be appended to is refused at start.
int OpenLog(Run* run) {
    // Kept in the Run, since ReportLogError names the log by it long after this open.
    EscapeControlBytes(run->logShown, sizeof run->logShown, run->settings.logPath);
    if (run->log.Open(run->settings.logPath)) return 1;
    char message[kSettingErrorSize * 2];
    snprintf(message, sizeof message, "%s: cannot open %s for appending: %s", run->settings.logOrigin, run->logShown,
             strerror(errno));
    SayWhy(*run, message);
    return 0;
}

// Opened once, before any visit, as the log is.
int OpenTrace(Run* run) {
    if (run->trace.Open(run->options.tracePath)) return 1;
    char shown[kSettingErrorSize];
    char message[kSettingErrorSize * 2];
    EscapeControlBytes(shown, sizeof shown, run->options.tracePath);
    snprintf(message, sizeof message, "--trace: cannot open %s for writing: %s", shown, strerror(errno));
    SayWhy(*run, message);
    return 0;
}

// Options, settings, the log and -o; kGoOn, kTextShown, or the exit status.
int ReadOptions(Run* run, int argc, char** argv) {
    char why[kSettingErrorSize];
    const CommandLineResult request = ReadCommandLine(argc, argv, &run->settings, &run->options, why, sizeof why);
    if (QuietOutput(*run) && request != kShowHelp && request != kShowVersion) ConsoleOutputAsWritten();
    switch (request) {
        case kShowHelp: WriteUsage(stdout); return kTextShown;
        case kShowVersion: printf("opscan %s\n", OPSCAN_VERSION); return kTextShown;
        case kUsageError:
            fprintf(stderr, "opscan: %s\nTry 'opscan --help'.\n", why);
            ShowUnknown(*run, why);
            return FailureStatus(*run, kExitBadSetting);
        case kSettingError: SayWhy(*run, why); return FailureStatus(*run, kExitBadSetting);
        case kRunMode: break;
    }
    if (run->settings.logPath != nullptr && !OpenLog(run)) return FailureStatus(*run, kExitBadSetting);
    if (run->options.trace && !OpenTrace(run)) return FailureStatus(*run, kExitBadSetting);
    if (run->options.outputPath == nullptr) return kGoOn;
    return OutputSparesInputs(*run) && OpenOutputFile(run) ? kGoOn : FailureStatus(*run, kExitBadSetting);
}

}  // namespace

int ReadRun(Run* run, int argc, char** argv) {
    run->logError = 0;
    // Comes before any file is opened: on POSIX a new file takes the lowest free descriptor, so
    // with descriptor 1 closed it could receive what is meant for standard output.
    run->outputWasClosed = ConsoleEnsureStandardDescriptors();
    ConsoleSetUpOutput();
    // The stream goes on using this buffer after the call, so it cannot be a local, and setvbuf
    // has to precede the first read.
    setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
    return ReadOptions(run, argc, argv);
}

int QuietOutput(const Run& run) { return run.options.format->quiet || run.options.mode->quiet; }

int FailureStatus(const Run& run, int usual) {
    if (!run.options.mode->writesFormat) return usual;
    return run.options.format->failureStatus != 0 ? run.options.format->failureStatus : usual;
}

VisitWriter* StartFormatWriter(Run* run, LiveView* view) {
    const RunSettings& s = run->settings;
    const RunOptions& o = run->options;
    WriterSetup setup = {&s.servers,
                         s.channel,
                         s.readWholeList,
                         s.parallel > 0,
                         o.warningGiven ? &o.warning : nullptr,
                         o.criticalGiven ? &o.critical : nullptr,
                         &run->out,
                         o.outputPath,
                         o.watchMs,
                         view};
    return o.format->start[o.mode->mode](setup);  // the format's row has one for every mode that writes it
}

void SayWhy(const Run& run, const char* message) {
    fprintf(stderr, "opscan: %s\n", message);
    ShowUnknown(run, message);
}

// ScanRound calls this after each visit with the log's first error; the copy kept in logError
// holds the message to one and still makes FinishOutput return kExitOutputLost.
void ReportLogError(Run* run, int error) {
    if (error == 0 || !KeepFirstError(&run->logError, error)) return;
    fprintf(stderr, "opscan: log %s: write error: %s\n", run->logShown, strerror(error));
}

int ReadChannel(Run* run) {
    if (run->settings.channel[0] != '\0') return 1;  // the operand
    if (!QuietOutput(*run)) {
        printf("Enter channel to check: ");
        FlushOut();
    }
    int cut = 0;
    int heldNul = 0;
    if (!ReadWord(stdin, run->settings.channel, sizeof run->settings.channel, &cut, &heldNul)) {
        FlushOut();
        fprintf(stderr, "opscan: no channel given\n");
        return 0;
    }
    if (cut) fprintf(stderr, "opscan: channel name cut to %d bytes\n", kChannelSize - 1);
    char why[kSettingErrorSize];
    if (heldNul) snprintf(why, sizeof why, "the channel holds a NUL byte");
    if (heldNul || !CheckChannel(run->settings.channel, why, sizeof why)) {
        FlushOut();
        fprintf(stderr, "opscan: %s\n", why);
        return 0;
    }
    return 1;
}

int StartSocketLibrary(Run* run) {
    uint16_t granted = 0;
    const char* problem = nullptr;
    if (!NetStartup(kSocketVersion, &granted)) {
        problem = "Cannot initialize socket library.";
    } else if (granted != kSocketVersion) {
        problem = "Incorrect socket library version.";
        // The start succeeded, only with another version, so it is undone; a failed start has
        // nothing to undo.
        NetCleanup();
    }
    if (problem == nullptr) return 1;
    fprintf(MessageStream(*run), "%s\n", problem);
    ShowUnknown(*run, problem);
    // The file that -o names is left as it was, since no scan took place.
    run->outputFile.Discard();
    return 0;
}

int StreamOutputFile(Run* run) {
    int error = run->outputFile.Publish();
    if (error == 0) return 1;
    RouteOutput(nullptr);
    char message[kSettingErrorSize * 2];
    snprintf(message, sizeof message, "--output: cannot write %s: %s", run->outputShown, strerror(error));
    SayWhy(*run, message);
    return 0;
}

int FinishOutput(Run* run) {
    run->log.Close();
    ReportLogError(run, run->log.FirstError());
    int traceError = run->trace.Close();
    if (traceError != 0) fprintf(stderr, "opscan: --trace: write error: %s\n", strerror(traceError));
    int fileError = 0;
    if (run->outputFile.IsOpen()) {
        RouteOutput(nullptr);
        fileError = run->outputFile.Commit();
        if (fileError != 0) {
            char message[kSettingErrorSize * 2];
            snprintf(message, sizeof message, "--output: write error on %s: %s", run->outputShown, strerror(fileError));
            SayWhy(*run, message);
        }
    }
    int outError = CloseOut();
    // Descriptor 1 was closed at start: what went to the null device in its place is lost.
    if (outError == 0 && run->outputWasClosed) outError = EBADF;
    if (outError != 0) fprintf(stderr, "opscan: write error on standard output: %s\n", strerror(outError));
    return outError != 0 || run->logError != 0 || fileError != 0 ? kExitOutputLost : kExitDone;
}

int MakeRoundRoom(VisitRound* round, const Run& run) {
    if (round->MakeRoom(run.settings.servers.count)) return 1;
    fprintf(stderr, "opscan: no memory for a round of %d servers\n", run.settings.servers.count);
    return 0;
}
