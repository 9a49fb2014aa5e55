// The transcript: one line per thing that happened on a connection, for tests to read.
#ifndef CHATNET_TRANSCRIPT_H
#define CHATNET_TRANSCRIPT_H

#include <stdint.h>

#include <string>

// Microseconds on the wall clock, the base of kernel receive timestamps.
int64_t WallClockUs();

// Opens the transcript file (truncated). Without a call, records go nowhere.
bool OpenTranscript(const std::string& path);

// Writes "MS ADDRESS CONNECTION EVENT [HEX]" and flushes; safe from any thread.
// atUs is a WallClockUs value; MS counts from the start of the program.
void Record(int64_t atUs, const std::string& address, long connection, const char* event,
            const std::string& bytes = std::string(), bool withBytes = false);

// Holds the transcript's lock for good, so that an exit cannot cut a line.
void FreezeTranscript();

#endif
