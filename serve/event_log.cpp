/*
 * Writes events to stderr as logfmt or JSON lines, or as plain text. Tell chooses between its
 * plain text and Write by the configured format; Refused first thins out repeats, then uses Write.
 * Write composes the whole line in a fixed buffer and puts it out with one fwrite. Refused locks
 * only its own counts, while format_ and least_ are read without the lock, so Configure belongs
 * before other threads log.
 */
#include "serve/event_log.h"

#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "text/bounded_text.h"
#include "text/fixed_text.h"

namespace {

enum {
    kEventLineSize = 4096,
    kValueSize = 1024,  // a value as the console shows it
    kRefusalGapMs = 1000,
};

// Indexed by EventLevel in Write, so the order must follow that enum.
const char* const kLevelNames[] = {"debug", "info", "warn", "error"};

// logfmt: bare when it holds no blank, quote, '=' or backslash, else quoted.
void WriteLogfmtValue(const char* shown, FixedText<kEventLineSize>* line) {
    // An empty value is quoted too, giving key="" and not a bare key=.
    int bare = shown[0] != '\0' && strpbrk(shown, " \"=\\") == nullptr;
    if (bare) {
        line->Write(shown, strlen(shown));
        return;
    }
    line->Write("\"", 1);
    for (const char* p = shown; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') line->Write("\\", 1);
        line->Write(p, 1);
    }
    line->Write("\"", 1);
}

// JSON: the console's escapes leave no control byte and no invalid UTF-8.
void WriteJsonValue(const char* shown, FixedText<kEventLineSize>* line) {
    line->Write("\"", 1);
    for (const char* p = shown; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') line->Write("\\", 1);
        line->Write(p, 1);
    }
    line->Write("\"", 1);
}

void WriteField(EventFormat format, const EventField& field, int first, FixedText<kEventLineSize>* line) {
    if (format == kFormatJson) {
        // The first field opens the JSON object; Write closes it after the last.
        line->Write(first ? "{\"" : ",\"", 2);
        line->Write(field.key, strlen(field.key));
        line->Write("\":", 2);
    } else {
        if (!first) line->Write(" ", 1);
        line->Write(field.key, strlen(field.key));
        line->Write("=", 1);
    }
    // Numbers go out unquoted and unescaped, so the caller must pass text that is already a valid
    // number.
    if (field.number) {
        line->Write(field.text, strlen(field.text));
        return;
    }
    char shown[kValueSize];
    EscapeControlBytes(shown, sizeof shown, field.text);
    if (format == kFormatJson) {
        WriteJsonValue(shown, line);
    } else {
        WriteLogfmtValue(shown, line);
    }
}

}  // namespace

void EventLog::Configure(EventFormat format, EventLevel least) {
    format_ = format;
    least_ = least;
}

void EventLog::Write(EventLevel level, const char* msg, const EventField* fields, int count) {
    if (format_ == kFormatPlain || level < least_) return;
    char when[kRfc3339MsSize];
    FormatRfc3339Ms(WallClockUnixMs(), when, sizeof when);
    const EventField lead[] = {{"time", when, 0}, {"level", kLevelNames[level], 0}, {"msg", msg, 0}};
    FixedText<kEventLineSize> line;
    for (int i = 0; i < 3; ++i) WriteField(format_, lead[i], i == 0, &line);
    for (int i = 0; i < count; ++i) WriteField(format_, fields[i], 0, &line);
    if (format_ == kFormatJson) line.Write("}", 1);
    line.Write("\n", 1);
    fwrite(line.Text(), 1, line.Length(), stderr);
    fflush(stderr);
}

// In plain format the level is not consulted: a plain text is printed whatever its level, and a
// null one keeps the event silent there.
void EventLog::Tell(const char* plain, EventLevel level, const char* msg, const EventField* fields, int count) {
    if (format_ != kFormatPlain) {
        Write(level, msg, fields, count);
    } else if (plain != nullptr) {
        fprintf(stderr, "opscan: %s\n", plain);
    }
}

void EventLog::Refused(Refusal why, unsigned status, const char* reason) {
    if (format_ == kFormatPlain || kLevelWarn < least_) return;
    unsigned long leftOut;
    {
        std::lock_guard<std::mutex> hold(lock_);
        uint64_t now = MonotonicMs();
        // Each kind of refusal has its own gap, and 0 means none was written yet. With refusals of
        // one kind at 5000, 5200, 5900 and 6000 ms, the first is written, the next two are
        // counted, and the last is written with left_out=2.
        if (saidMs_[why] != 0 && now - saidMs_[why] < kRefusalGapMs) {
            ++leftOut_[why];
            return;
        }
        saidMs_[why] = now;
        leftOut = leftOut_[why];
        leftOut_[why] = 0;
    }
    // Formatting and writing come after the lock is released, so a slow stderr does not hold up
    // threads that only need to count.
    char statusText[16];
    char leftOutText[24];
    snprintf(statusText, sizeof statusText, "%u", status);
    snprintf(leftOutText, sizeof leftOutText, "%lu", leftOut);
    const EventField fields[] = {{"status", statusText, 1}, {"reason", reason, 0}, {"left_out", leftOutText, 1}};
    Write(kLevelWarn, "request refused", fields, 3);
}
