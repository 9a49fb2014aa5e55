/*
 * Turns a transcript into lines of text. WriteTranscript builds the head line, the entries and the
 * closing blank line in a local fixed buffer, then hands that to the caller's output in one write
 * and flushes it. WriteTranscriptEntries does the middle part and takes the output as a parameter,
 * so it serves both that buffer and a direct destination, where the lines arrive as separate
 * writes.
 */
#include "report/transcript_text.h"

#include <stdio.h>

#include "chat/chat_protocol.h"
#include "report/result_kinds.h"
#include "text/bounded_text.h"
#include "text/fixed_text.h"

namespace {

enum { kEntryLineSize = kTranscriptReasonSize + 64 };

// "4,981": a count as people read it.
void GroupedCount(int count, char* into, size_t size) {
    char digits[16];
    int length = snprintf(digits, sizeof digits, "%d", count);
    size_t at = 0;
    // One turn may add a comma and a digit, and the NUL still needs a place after them, hence the
    // margin of two.
    for (int i = 0; i < length && at + 2 < size; ++i) {
        // A comma goes in where the digits left are a multiple of three: for 4981, at i = 1 three
        // are left, giving "4,981".
        if (i > 0 && (length - i) % 3 == 0) into[at++] = ',';
        into[at++] = digits[i];
    }
    into[at] = '\0';
}

void WriteLine(Output* out, uint32_t tenthsMs, const char* lead, const char* text) {
    char line[kEntryLineSize];
    // Tenths are split by integer arithmetic: 1234 shows as 123.4 ms.
    int length = snprintf(line, sizeof line, "%7u.%u ms  %s%s\n", tenthsMs / 10, tenthsMs % 10, lead, text);
    if (length <= 0) return;
    // snprintf returns the length it wanted, not what it stored, so a longer text is held to what
    // the buffer has before its NUL.
    size_t whole = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    out->Write(line, whole);
}

void WriteOmitted(const Transcript& transcript, Output* out) {
    char lines[24];
    char steps[24];
    GroupedCount(transcript.OmittedLines(), lines, sizeof lines);
    GroupedCount(transcript.OmittedSteps(), steps, sizeof steps);
    char line[96];
    int length;
    if (transcript.OmittedSteps() == 0) {
        length = snprintf(line, sizeof line, "              \xE2\x80\xA6 %s more %s\n", lines,
                          transcript.OmittedLines() == 1 ? "line" : "lines");
    } else {
        length =
            snprintf(line, sizeof line, "              \xE2\x80\xA6 %s more lines and %s more steps\n", lines, steps);
    }
    if (length > 0 && static_cast<size_t>(length) < sizeof line) out->Write(line, static_cast<size_t>(length));
}

}  // namespace

void WriteTranscriptEntries(const Transcript& transcript, Output* out) {
    for (int i = 0; i < transcript.Count(); ++i) {
        // The note on what was left out stands at the gap, between the first kTranscriptHead
        // entries and those after it.
        if (i == kTranscriptHead && transcript.OmittedLines() + transcript.OmittedSteps() > 0) {
            WriteOmitted(transcript, out);
        }
        const TranscriptEntry& entry = transcript.Entry(i);
        WriteLine(out, entry.tenthsMs, entry.kind == kTranscriptLine ? "received: " : "", entry.text);
    }
    char result[kTranscriptReasonSize + 32];
    snprintf(result, sizeof result, "%s: %s", ResultName(transcript.Result()), transcript.Reason());
    WriteLine(out, transcript.ResultTenthsMs(), "result ", result);
}

void WriteTranscript(const char* server, const char* channel, const Transcript& transcript, Output* out) {
    FixedText<kTranscriptTextSize> block;
    // An escaped byte can take four characters, so both buffers have four times the field's size.
    char serverShown[kServerFieldSize * 4];
    char channelShown[kTextFieldSize * 4];
    EscapeControlBytes(serverShown, sizeof serverShown, server);
    EscapeControlBytes(channelShown, sizeof channelShown, channel);
    char head[sizeof serverShown + sizeof channelShown + 32];
    int length = snprintf(head, sizeof head, "trace of %s, channel %s\n", serverShown, channelShown);
    if (length > 0 && static_cast<size_t>(length) < sizeof head) block.Write(head, static_cast<size_t>(length));
    WriteTranscriptEntries(transcript, &block);
    block.Write("\n", 1);
    out->Write(block.Text(), block.Length());
    out->Flush();
}
