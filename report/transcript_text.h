// A visit's transcript as text: a head line naming the server and the
// channel, one line per entry with its time, the count of what was left
// out, and the result with why; a blank line ends the block.
#ifndef REPORT_TRANSCRIPT_TEXT_H
#define REPORT_TRANSCRIPT_TEXT_H

#include "text/output.h"
#include "visit/transcript.h"

enum { kTranscriptTextSize = 16384 };  // a whole block: every entry at its widest, escaped

// The block in one Write, so that blocks written at once never mix. The
// server and the channel are shown escaped, as the console shows them.
void WriteTranscript(const char* server, const char* channel, const Transcript& transcript, Output* out);

// The block's entries alone, without the head line and the blank line (a probe's debug answer).
void WriteTranscriptEntries(const Transcript& transcript, Output* out);

#endif
