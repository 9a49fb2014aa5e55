// The exporter's recent probes: the last N in one ring and the last N that
// failed in another, so that a flood of good probes cannot push out the
// failure a keeper is looking for. Made once at start; nothing per probe
// but a copy under a lock. Read for the page at / and for /logs?id=ID.
#ifndef SERVE_PROBE_HISTORY_H
#define SERVE_PROBE_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "serve/probe_query.h"
#include "text/output.h"
#include "visit/channel_name.h"
#include "visit/record.h"
#include "visit/transcript.h"

struct KeptProbe {
    uint64_t id;  // from 1, in the order probes ended; 0: empty
    int64_t endedUnixMs;
    char target[kServerFieldSize];
    char channel[kChannelSize];
    VisitResult result;
    char firstOperator[kTextFieldSize];  // "": none listed
    uint64_t tookUs;
    Transcript transcript;
};

class ProbeHistory {
public:
    // Room for `limit` probes in each ring; 0: none kept. 1, or 0 when the memory is not there.
    int Start(int limit);
    int Keeps() const { return limit_ > 0; }
    void Keep(const ProbeQuery& query, const VisitRecord& record, const Transcript& transcript, uint64_t tookUs);
    // The table's rows, newest first, each name escaped for HTML.
    void WriteRows(Output* out);
    // The probe's transcript, escaped for HTML; 0 when it is no longer kept.
    int WriteTranscript(uint64_t id, Output* out);

private:
    // The kept probe with that id, in either ring; nullptr: gone. Under lock_.
    const KeptProbe* Find(uint64_t id) const;
    // The ring's next place, made the first time round; *kept counts it. Under lock_.
    KeptProbe* Next(KeptProbe* ring, uint64_t* kept) const;

    std::mutex lock_;
    KeptProbe* all_ = nullptr;     // ring of limit_
    KeptProbe* failed_ = nullptr;  // ring of limit_
    int limit_ = 0;
    uint64_t nextId_ = 1;
    uint64_t keptAll_ = 0;  // probes put in each ring so far
    uint64_t keptFailed_ = 0;
};

// text with & < > " ' as HTML's entities.
void WriteHtmlEscaped(const char* text, size_t length, Output* out);

#endif
