// The command line and the environment, read into the run's settings and options.
#ifndef CLI_OPTION_READER_H
#define CLI_OPTION_READER_H

#include <stddef.h>
#include <stdio.h>

#include "cli/options.h"
#include "cli/run_settings.h"

// Options first, then the variables that no option replaced.
CommandLineResult ReadCommandLine(int argc, char** argv, RunSettings* settings, RunOptions* options, char* why,
                                  size_t whySize);

// The --help text, from the table of options.
void WriteUsage(FILE* out);

#endif
