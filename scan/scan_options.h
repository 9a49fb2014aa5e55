// The command line and the environment, read into the scan's settings.
#ifndef SCAN_SCAN_OPTIONS_H
#define SCAN_SCAN_OPTIONS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "scan/report/nagios_range.h"
#include "scan/scan_settings.h"

enum OutputFormat { kFormatText, kFormatJson, kFormatNagios, kFormatPrometheus };

struct ScanOptions {
    const char* channel;  // the CHANNEL operand; nullptr: read it from standard input
    int json;             // JSON Lines instead of console text
    int noWait;           // no key wait at the end
    OutputFormat format;
    const char* outputPath;  // -o: the file the output replaces; nullptr: standard output
    NagiosRange warning, critical;
    int warningGiven, criticalGiven;
    const char* serversFile;   // --servers-file: the list's file, "-" for standard input; nullptr: none
    unsigned watchMs;          // --watch: the rounds' interval; 0: one scan, as always
    unsigned long watchCount;  // --count: rounds to run; 0: until a signal
    int listenGiven;           // --listen: run as an exporter
    uint32_t listenAddress;    // network byte order; 0: every interface
    uint16_t listenPort;
    const char* webConfigPath;  // --web-config; nullptr: plain HTTP, no users
    int allowAnyTarget;         // probe servers that are not in the list too
    unsigned timeoutOffsetMs;   // left of a scrape's time limit for the answer
    int timeoutOffsetGiven;
};

enum CommandLineResult {
    kRunScan,
    kShowHelp,
    kShowVersion,
    kUsageError,    // a bad option, value or operand: `why` says which
    kSettingError,  // a bad OPSCAN_* variable: `why` names it
};

// Options first, then the variables that no option replaced.
CommandLineResult ReadCommandLine(int argc, char** argv, ScanSettings* settings, ScanOptions* options, char* why,
                                  size_t whySize);

// The --help text, from the table of options.
void WriteUsage(FILE* out);

#endif
