// The command line and the environment, read into the scan's settings.
#ifndef CLI_COMMAND_LINE_H
#define CLI_COMMAND_LINE_H

#include <stddef.h>
#include <stdio.h>

#include "cli/settings.h"
#include "report/format_table.h"
#include "report/nagios_range.h"

struct ScanOptions {
    const char* channel;  // the CHANNEL operand; nullptr: read it from standard input
    int noWait;           // no key wait at the end
    const FormatRow* format;
    const char* outputPath;  // -o: the file the output replaces; nullptr: standard output
    NagiosRange warning, critical;
    int warningGiven, criticalGiven;
    const char* serversFile;   // --servers-file: the list's file, "-" for standard input; nullptr: none
    unsigned watchMs;          // --watch: the rounds' interval; 0: one scan, as always
    unsigned long watchCount;  // --count: rounds to run; 0: until a signal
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
