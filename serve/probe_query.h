// What a probe's request asks, read without HTTP: the query's parameters,
// the target against the server list, and the probe's time limit.
#ifndef SERVE_PROBE_QUERY_H
#define SERVE_PROBE_QUERY_H

#include <stddef.h>
#include <string.h>

#include "text/shown_text.h"
#include "visit/server_entry.h"

enum {
    kProbeLimitDefaultMs = 10000,  // without the scrape's header
    kProbeLimitMaxMs = 120000,     // above any real scrape timeout: no client holds a slot for longer
    kVisitTimeMinMs = 1500,        // the pause before the join and a connect: less can only time out
    kProbeReasonSize = kSettingErrorSize + kShownTextSize,  // a 400's one line
};

struct ProbeQuery {
    ServerEntry target;
    const char* channel;  // the parameter as the request holds it while it is answered, or the default
    int wholeList;        // all=1
    int debug;            // debug=true: the visit's log, then the metrics
};

// Fed the query's parameters one by one, in order, as the request has them.
class ProbeQueryReader {
public:
    explicit ProbeQueryReader(ProbeQuery* read);
    // value: nullptr for a parameter without '='. The lengths are the
    // decoded ones, so that a NUL inside is refused rather than cut at.
    void Take(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Take(const char* key, const char* value, size_t valueLength) { Take(key, strlen(key), value, valueLength); }
    // 1 when the query asks for one probe; else 0 with the first fault in
    // why. The channel is defaultChannel when the query has none (nullptr: none).
    int Finish(const char* defaultChannel, char* why, size_t whySize);

private:
    // Keeps the first fault: the one to mend first. `what` is shown as the user wrote it.
    void Fault(const char* format, const char* what);
    void FaultReason(const char* key, const char* reason);
    int TakeFlag(const char* key, const char* value, int* flag);

    ProbeQuery* query;
    int seen[4] = {};
    char fault[kProbeReasonSize] = "";
};

// The probe's whole time limit in *limitMs: the scrape's own limit (header,
// X-Prometheus-Scrape-Timeout-Seconds; nullptr when the request has none)
// (text/seconds.h) less offsetMs, or half of it when the offset would leave
// less; without the header kProbeLimitDefaultMs. kProbeLimitMaxMs caps it,
// and maxTimeMs (0: none) caps it lower. 0 with why when the header is not
// a number of seconds, or leaves less than kVisitTimeMinMs: a scrape that
// short could only blame a server for its own time limit.
int ProbeLimitMs(const char* header, unsigned offsetMs, unsigned maxTimeMs, unsigned* limitMs, char* why,
                 size_t whySize);

#endif
