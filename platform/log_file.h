// The diagnostic log's file: opened without waiting for a reader, and
// written a whole line at a time, straight through to the file, so that a
// signal that ends the process loses none of it.
#ifndef PLATFORM_LOG_FILE_H
#define PLATFORM_LOG_FILE_H

#include <stdio.h>

// Opens path for appending, creating it if need be. A FIFO that no one reads
// is refused at once rather than waited on. nullptr with errno set on failure.
FILE* LogFileOpen(const char* path);

// Writes line and CR LF, then flushes. Returns 1, or 0 with errno set. A
// reader of a FIFO that has gone away gives an error here, never a signal.
int LogFileWrite(FILE* file, const char* line);

// Closes the file, flushing what is left under the same guard as
// LogFileWrite. Returns 1, or 0 with errno set.
int LogFileClose(FILE* file);

#endif
