// opscan: asks each chat server in turn who holds operator status in a
// channel, prints what each says, and waits for a key before it exits.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "chat/bounded_text.h"
#include "platform/console.h"
#include "platform/net.h"
#include "scan/json_line.h"
#include "scan/operator_scan_client.h"
#include "scan/read_word.h"
#include "scan/scan_options.h"
#include "scan/scan_output.h"
#include "scan/scan_parallel.h"
#include "scan/scan_visit.h"

namespace {

const uint16_t kSocketVersion = 0x0101;
enum {
    kInputBufferSize = 4096,
    kExitScanned = 0,
    kExitSocketLibrary = 1,
    kExitBadSetting = 2,
    kExitOutputLost = 3,
    kGoOn = -1,       // PrepareScan: scan
    kTextShown = -2,  // PrepareScan: help or version written, nothing to scan
};

char inputBuffer[kInputBufferSize];  // so reading the channel allocates nothing
ScanSettings settings;
ScanOptions options;
char channel[kChannelSize];
char logShown[kSettingErrorSize];  // the log's path as messages show it
int logError = 0;                  // the first failed log write, once reported

OperatorScanClient client;
DiscardOutput discard;

// Messages that the scan's own output must not carry go to stderr in JSON mode.
FILE* MessageStream() { return options.json ? stderr : stdout; }

void ReportLogError(int error) {
    if (error == 0 || logError != 0) return;
    logError = error;
    fprintf(stderr, "opscan: log %s: write error: %s\n", logShown, strerror(error));
}

void WriteJsonLine(const ServerEntry& entry, const VisitRecord& outcome) {
    char line[kJsonLineSize];
    size_t length = FormatJsonLine(line, sizeof line, entry, channel, outcome);
    WriteOut(line, length);
}

// A parallel visit's result, written in list order as the sequential scan writes it.
void Deliver(int index, const BlockOutput& text, const VisitRecord& outcome, void*) {
    if (options.json) {
        WriteJsonLine(settings.servers[index], outcome);
    } else {
        // One write for the separator and the block, so a signal cannot split them.
        static char joined[kBlockSize + 3];
        size_t at = index > 0 ? 3 : 0;
        memcpy(joined, "...", at);
        memcpy(joined + at, text.Text(), text.Length());
        WriteOut(joined, at + text.Length());
    }
    FlushOut();
}

// Output is written out after each visit, so that a scan cut short keeps it.
void VisitInTurn() {
    if (options.json) client.SetOutput(&discard);
    for (int i = 0; i < settings.serverCount; ++i) {
        if (i > 0 && !options.json) printf("...");
        VisitRecord outcome;
        VisitServer(&client, settings, settings.servers[i], &outcome);
        if (options.json) WriteJsonLine(settings.servers[i], outcome);
        FlushOut();
        ReportLogError(client.LogWriteError());
    }
}

void ReadChannel() {
    if (options.channel != nullptr) {
        CopyText(channel, sizeof channel, options.channel);
        return;
    }
    if (!options.json) {
        printf("Enter channel to check: ");
        FlushOut();
    }
    int cut = 0;
    ReadWord(stdin, channel, sizeof channel, &cut);
    if (cut) fprintf(stderr, "opscan: channel name cut to %d bytes\n", kChannelSize - 1);
}

int StartSocketLibrary() {
    uint16_t granted = 0;
    if (!NetStartup(kSocketVersion, &granted)) {
        fprintf(MessageStream(), "Cannot initialize socket library.\n");
        return 0;
    }
    if (granted != kSocketVersion) {
        fprintf(MessageStream(), "Incorrect socket library version.\n");
        NetCleanup();
        return 0;
    }
    return 1;
}

// Settings and the log; kGoOn, kTextShown, or the exit status.
int PrepareScan(int argc, char** argv) {
    char why[kSettingErrorSize];
    switch (ReadCommandLine(argc, argv, &settings, &options, why, sizeof why)) {
        case kShowHelp: WriteUsage(stdout); return kTextShown;
        case kShowVersion: printf("opscan %s\n", OPSCAN_VERSION); return kTextShown;
        case kUsageError: fprintf(stderr, "opscan: %s\nTry 'opscan --help'.\n", why); return kExitBadSetting;
        case kSettingError: fprintf(stderr, "opscan: %s\n", why); return kExitBadSetting;
        case kRunScan: break;
    }
    if (settings.logPath == nullptr) return kGoOn;
    EscapeControlBytes(logShown, sizeof logShown, settings.logPath);
    if (!client.OpenLog(settings.logPath)) {
        fprintf(stderr, "opscan: %s: cannot open %s for appending: %s\n", settings.logOrigin, logShown,
                strerror(errno));
        return kExitBadSetting;
    }
    return kGoOn;
}

// Standard output checked at the end, as every write to the log was.
int FinishOutput() {
    client.CloseLog();
    ReportLogError(client.LogWriteError());
    int outError = CloseOut();
    if (outError != 0) fprintf(stderr, "opscan: write error on standard output: %s\n", strerror(outError));
    return outError != 0 || logError != 0 ? kExitOutputLost : kExitScanned;
}

}  // namespace

int main(int argc, char** argv) {
    ConsoleEnsureStandardDescriptors();
    ConsoleSetUpOutput();
    setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
    int status = PrepareScan(argc, argv);
    if (status == kTextShown) return FinishOutput();
    if (status != kGoOn) return status;

    if (!options.json) printf("opscan - who has channel operator status, server by server\n\n");
    if (!StartSocketLibrary()) return kExitSocketLibrary;
    ReadChannel();
    client.SetChannel(channel);
    if (settings.parallel > 0) {
        // Each visit opens the log for itself; this client keeps it open until
        // they have, so that a FIFO's reader never sees the writers all gone.
        ReportLogError(VisitInParallel(settings, channel, options.json, Deliver, nullptr));
    } else {
        VisitInTurn();
    }

    if (!options.json && !options.noWait) {
        printf("Enter any key to exit: ");
        FlushOut();
        ConsoleWaitForKey();
    }
    return FinishOutput();
}
