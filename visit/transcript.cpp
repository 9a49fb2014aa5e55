#include "visit/transcript.h"

#include <string.h>

#include "chat/line_framer.h"
#include "platform/clock.h"
#include "text/bounded_text.h"

namespace {

const char kMask[] = "********";  // as long whatever the password, so that its length does not show either

enum {
    kMaskedSize = kReceiveBufferSize + 64
};  // a whole received line, with room for masks longer than what they hide

}  // namespace

void MaskSecret(char* into, size_t size, const char* text, const char* secret) {
    size_t secretLength = secret != nullptr ? strlen(secret) : 0;
    size_t at = 0;
    while (*text != '\0' && at + 1 < size) {
        if (secretLength != 0 && strncmp(text, secret, secretLength) == 0) {
            size_t room = size - 1 - at;
            size_t take = sizeof kMask - 1 < room ? sizeof kMask - 1 : room;
            memcpy(into + at, kMask, take);
            at += take;
            text += secretLength;
            continue;
        }
        into[at++] = *text++;
    }
    into[at] = '\0';
}

void Transcript::Begin(const char* password) {
    password_ = password;
    beganUs_ = MonotonicUs();
    count_ = 0;
    omittedLines_ = 0;
    omittedSteps_ = 0;
    lines_ = 0;
    result_ = kResultNone;
    resultTenthsMs_ = 0;
    lastLine_[0] = '\0';
    lastStep_[0] = '\0';
    reason_[0] = '\0';
}

uint32_t Transcript::SinceBegin() const { return static_cast<uint32_t>((MonotonicUs() - beganUs_) / 100u); }

void Transcript::Keep(char* into, size_t size, const char* text) const {
    char masked[kMaskedSize];
    MaskSecret(masked, sizeof masked, text, password_);
    size_t length = strlen(masked);
    if (length > 0 && masked[length - 1] == '\r') masked[length - 1] = '\0';  // the line's end, not its text
    EscapeControlBytes(into, size, masked);
}

// The head in order, then a ring over the rest: what falls out of the ring is counted.
TranscriptEntry* Transcript::Next(TranscriptKind kind) {
    int at = count_;
    if (count_ >= kTranscriptEntries) {
        at = kTranscriptHead + (count_ - kTranscriptHead) % (kTranscriptEntries - kTranscriptHead);
        if (entries_[at].kind == kTranscriptLine) {
            ++omittedLines_;
        } else {
            ++omittedSteps_;
        }
    }
    ++count_;
    TranscriptEntry* entry = &entries_[at];
    entry->tenthsMs = SinceBegin();
    entry->kind = kind;
    return entry;
}

const TranscriptEntry& Transcript::Entry(int index) const {
    if (count_ <= kTranscriptEntries || index < kTranscriptHead) return entries_[index];
    // The ring's oldest entry is the one to be overwritten next.
    const int ring = kTranscriptEntries - kTranscriptHead;
    int oldest = (count_ - kTranscriptHead) % ring;
    return entries_[kTranscriptHead + (oldest + index - kTranscriptHead) % ring];
}

void Transcript::Step(const char* text) {
    TranscriptEntry* entry = Next(kTranscriptStep);
    Keep(entry->text, sizeof entry->text, text);
    CopyText(lastStep_, sizeof lastStep_, entry->text);
}

void Transcript::Received(const char* line) {
    ++lines_;
    TranscriptEntry* entry = Next(kTranscriptLine);
    Keep(entry->text, sizeof entry->text, line);
    CopyText(lastLine_, sizeof lastLine_, entry->text);
}

void Transcript::Settle(VisitResult result, const char* reason) {
    result_ = result;
    resultTenthsMs_ = SinceBegin();
    CopyText(reason_, sizeof reason_, reason);
}
