// The transcript of one visit: each step and event line with its time since
// the visit began, then its result and why. Fixed in size whatever the
// server sends: the first entries in order, then the latest in a ring, and
// a count of those left out between them. The password never shows: every
// text is masked for it before it is kept.
#ifndef VISIT_TRANSCRIPT_H
#define VISIT_TRANSCRIPT_H

#include <stdint.h>

#include "chat/chat_trace.h"
#include "visit/record.h"

enum {
    kTranscriptEntries = 64,
    kTranscriptHead = 48,    // kept in order from the start; the rest are the latest
    kTranscriptWidth = 120,  // an entry's text, escaped, cut at a whole character
    kTranscriptReasonSize = kTranscriptWidth + 48,
};

enum TranscriptKind { kTranscriptStep, kTranscriptLine };

struct TranscriptEntry {
    uint32_t tenthsMs;  // since the visit began, in tenths of a millisecond
    TranscriptKind kind;
    char text[kTranscriptWidth];
};

// cppcheck-suppress noConstructor ; Begin sets every member, and a ring made is not written until then
class Transcript : public ChatTrace {
public:
    // A new visit begins now. password: masked wherever it shows ("" or
    // nullptr: nothing to mask); kept as a pointer, so it outlives the visit.
    void Begin(const char* password);
    void Step(const char* text) override;
    void Received(const char* line) override;
    // The visit's result and why, stamped now.
    void Settle(VisitResult result, const char* reason);

    // What was kept, in order: the first kTranscriptHead entries, then the
    // latest; Omitted...() were left out between them.
    int Count() const { return count_ < kTranscriptEntries ? count_ : kTranscriptEntries; }
    const TranscriptEntry& Entry(int index) const;
    int OmittedLines() const { return omittedLines_; }
    int OmittedSteps() const { return omittedSteps_; }
    int Lines() const { return lines_; }
    // The last event line, masked and escaped; "" before the first.
    const char* LastLine() const { return lastLine_; }
    // The last step's text; "" before the first.
    const char* LastStep() const { return lastStep_; }
    VisitResult Result() const { return result_; }
    const char* Reason() const { return reason_; }
    uint32_t ResultTenthsMs() const { return resultTenthsMs_; }
    // Tenths of a millisecond since Begin.
    uint32_t SinceBegin() const;

private:
    TranscriptEntry* Next(TranscriptKind kind);
    // Copies text into `into`, masked and escaped, cut to size.
    void Keep(char* into, size_t size, const char* text) const;

    // Set by Begin, and none read before it: a ring made is not written
    // until a visit takes it, so that rings made once for the run cost no
    // memory until they are used.
    const char* password_;
    uint64_t beganUs_;
    int count_;  // entries given, kept or not
    int omittedLines_;
    int omittedSteps_;
    int lines_;
    VisitResult result_;
    uint32_t resultTenthsMs_;
    TranscriptEntry entries_[kTranscriptEntries];  // each written before it is counted
    char lastLine_[kTranscriptWidth];
    char lastStep_[kTranscriptWidth];
    char reason_[kTranscriptReasonSize];
};

// The text with every whole occurrence of secret replaced by "********",
// cut to size; secret "" or nullptr: the text as it is.
void MaskSecret(char* into, size_t size, const char* text, const char* secret);

#endif
