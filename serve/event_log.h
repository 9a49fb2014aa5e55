// The exporter's log of events on standard error, one line each, as
// exporters write theirs: logfmt or JSON, with time, level and msg first,
// then the event's own keys. Without --log-format or --log-level the
// exporter keeps the lines it always wrote, and writes no other.
#ifndef SERVE_EVENT_LOG_H
#define SERVE_EVENT_LOG_H

#include <stdint.h>

#include <mutex>

enum EventLevel { kLevelDebug, kLevelInfo, kLevelWarn, kLevelError };
enum EventFormat { kFormatPlain, kFormatLogfmt, kFormatJson };

// Why a request was refused, each limited apart to one line a second.
enum Refusal {
    kRefusedTarget,       // 403: not in the list
    kRefusedCertificate,  // 403: no valid client certificate
    kRefusedUser,         // 401
    kRefusedChecks,       // 503: too many password checks at once
    kRefusedNoSlot,       // 503
    kRefusedStopping,     // 503
    kRefusalCount,
};

// One key and its value; a number's text is written as it stands in JSON.
struct EventField {
    const char* key;
    const char* text;
    int number;
};

class EventLog {
public:
    void Configure(EventFormat format, EventLevel least);
    int Structured() const { return format_ != kFormatPlain; }
    // The event, when its level is kept; each text escaped as the console
    // escapes names, then quoted as the format quotes. Written in one call.
    void Write(EventLevel level, const char* msg, const EventField* fields, int count);
    // The event as Write writes it, or without a format given the line the
    // exporter always wrote ("opscan: " and plain; nullptr: none).
    void Tell(const char* plain, EventLevel level, const char* msg, const EventField* fields, int count);
    // A refused request, at most once a second for each reason, with how
    // many of that reason were left out since the last line.
    void Refused(Refusal why, unsigned status, const char* reason);

private:
    EventFormat format_ = kFormatPlain;
    EventLevel least_ = kLevelInfo;
    std::mutex lock_;  // the rate limits'
    uint64_t saidMs_[kRefusalCount] = {};
    unsigned long leftOut_[kRefusalCount] = {};
};

#endif
