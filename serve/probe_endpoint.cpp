#include "serve/probe_endpoint.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/wall_clock.h"
#include "report/prometheus_metrics.h"
#include "report/result_kinds.h"
#include "report/transcript_text.h"
#include "serve/answer.h"
#include "serve/probe_query.h"
#include "text/bounded_text.h"
#include "text/ipv6_text.h"

namespace {

enum { kFreeSlotBeginsMs = 100 };  // at most, for a free visit thread to begin a probe's visit

const char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";
const char kDebugType[] = "text/plain; charset=utf-8";

MHD_Result TakeParameter(void* cls, MHD_ValueKind, const char* key, size_t keyLength, const char* value,
                         size_t valueLength) {
    static_cast<ProbeQueryReader*>(cls)->Take(key, keyLength, value, valueLength);
    return MHD_YES;
}

// The client waits while its end of the connection is open: a close, a
// reset or a half-close all end the wait.
class ClientStillThere : public VisitWanted {
public:
    explicit ClientStillThere(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        fd = info != nullptr ? info->connect_fd : -1;
    }
    int Wanted() override {
        if (fd < 0) return 1;
        pollfd look = {fd, POLLRDHUP, 0};
        return poll(&look, 1, 0) <= 0 || (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
    }

private:
    int fd;
};

// Gives the probe's ring back to the pool when the answer is made.
class RingBack {
public:
    RingBack(TranscriptPool* pool, Transcript* ring) : pool_(pool), ring_(ring) {}
    ~RingBack() { pool_->Give(ring_); }
    RingBack(const RingBack&) = delete;
    RingBack& operator=(const RingBack&) = delete;

private:
    TranscriptPool* pool_;
    Transcript* ring_;
};

int IsListed(ExporterState* state, const ServerEntry& target) {
    std::lock_guard<std::mutex> hold(state->configLock);
    return ListsServer(*state->servers, target);
}

// What the probe's one visit is given: the guest's logon on a target not in
// the list, unless the account may go there too; its transcript where the
// query asks for it or the history keeps it.
VisitPlan ProbePlan(const ExporterState& state, const ProbeQuery& query, int listed, uint64_t startByUs,
                    uint64_t deadlineUs, Transcript* transcript) {
    const Logon* logon = listed || state.anyTargetAccount ? state.logon : state.guestLogon;
    VisitLog lines = {state.log, 1};  // probes at once: the log's lines carry the server
    return {&query.target, query.channel, logon,   state.timeoutMs, query.wholeList, lines,
            deadlineUs,    startByUs,     nullptr, transcript,      nullptr,         state.family};
}

// The answer is made on the connection's own thread, in a buffer of its own.
MHD_Result AnswerProbe(ExporterState* state, MHD_Connection* connection, const ProbeQuery& query,
                       const VisitRecord& record, const Transcript* transcript, uint64_t startedUs, unsigned limitMs) {
    FixedText<kAnswerSize> answer;
    if (query.debug) {
        static const char kLogs[] = "Logs for the probe:\n";
        static const char kNone[] = "(no transcript: every ring was taken by probes at once)\n";
        static const char kMetrics[] = "\nMetrics that would have been returned:\n";
        answer.Write(kLogs, sizeof kLogs - 1);
        if (transcript != nullptr) {
            WriteTranscriptEntries(*transcript, &answer);
        } else {
            answer.Write(kNone, sizeof kNone - 1);
        }
        answer.Write(kMetrics, sizeof kMetrics - 1);
    }
    uint64_t tookUs = MonotonicUs() - startedUs;
    VisitsReport probe = {query.channel,   &query.target, &record,           1,
                          query.wholeList, tookUs / 1000, WallClockUnixMs(), limitMs};
    WriteProbeMetrics(probe, tookUs, &answer);
    if (answer.Cut()) return AnswerLine(state, connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "the answer is too long");
    return Answer(state, connection, MHD_HTTP_OK, query.debug ? kDebugType : kMetricsType, answer.Text(),
                  answer.Length());
}

MHD_Result RefuseTarget(ExporterState* state, MHD_Connection* connection, const ServerEntry& target) {
    ++state->counters.refusedTarget;
    char shown[kShownTextSize];
    EscapeControlBytes(shown, sizeof shown, target.text);
    char why[kProbeReasonSize];
    snprintf(why, sizeof why, "target %s is not in the server list", shown);
    return Refuse(state, connection, kRefusedTarget, MHD_HTTP_FORBIDDEN, why);
}

// A visit begun later than this could only time out, and blame the server
// for the want of a slot; one that -m leaves that short begins only if a
// slot is free at once.
uint64_t StartByUs(uint64_t arrivedUs, uint64_t deadlineUs) {
    uint64_t startByUs = deadlineUs - kVisitTimeMinMs * uint64_t{1000};
    uint64_t freeSlotUs = arrivedUs + kFreeSlotBeginsMs * uint64_t{1000};
    if (startByUs >= freeSlotUs) return startByUs;
    return freeSlotUs < deadlineUs ? freeSlotUs : deadlineUs;
}

// -4 or -6 holds for a target too: one not in the list may be of the other family.
int TargetFitsFamily(const ExporterState& state, const ServerEntry& target, char* why, size_t whySize) {
    char reason[kProbeReasonSize / 2];  // the family's reason is one short sentence
    if (EntryFitsFamily(target, state.family, reason, sizeof reason)) return 1;
    snprintf(why, whySize, "target: %s", reason);
    return 0;
}

// At debug level: every probe's result, with the address it reached.
void TellProbe(EventLog* events, const ProbeQuery& query, const VisitRecord& record, uint64_t tookUs) {
    char seconds[24];
    snprintf(seconds, sizeof seconds, "%llu.%06llu", static_cast<unsigned long long>(tookUs / 1000000u),
             static_cast<unsigned long long>(tookUs % 1000000u));
    char address[kAddressTextSize] = "";
    if (record.addressKnown) FormatAddress(record.address.family, record.address.bytes, address, sizeof address);
    const EventField fields[] = {{"target", query.target.text, 0},
                                 {"channel", query.channel != nullptr ? query.channel : "", 0},
                                 {"address", address, 0},
                                 {"result", ResultName(record.result), 0},
                                 {"duration_seconds", seconds, 1}};
    events->Write(kLevelDebug, "probe", fields, 5);
}

}  // namespace

MHD_Result ServeProbe(ExporterState* state, MHD_Connection* connection, uint64_t arrivedUs) {
    ProbeQuery query;
    ProbeQueryReader reader(&query);
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, TakeParameter, &reader);
    char why[kProbeReasonSize];
    if (!reader.Finish(state->channel, why, sizeof why) || !TargetFitsFamily(*state, query.target, why, sizeof why))
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    int listed = IsListed(state, query.target);
    if (!listed && !state->allowAnyTarget) return RefuseTarget(state, connection, query.target);
    const char* header =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Prometheus-Scrape-Timeout-Seconds");
    unsigned limitMs = 0;
    if (!ProbeLimitMs(header, state->timeoutOffsetMs, state->maxTimeMs, &limitMs, why, sizeof why)) {
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    }
    Transcript* transcript = query.debug || state->history->Keeps() ? state->transcripts.Take() : nullptr;
    ClientStillThere client(connection);
    uint64_t deadlineUs = arrivedUs + limitMs * uint64_t{1000};
    VisitPlan plan = ProbePlan(*state, query, listed, StartByUs(arrivedUs, deadlineUs), deadlineUs, transcript);
    VisitRecord record;
    ++state->counters.inFlight;
    VisitOutcome outcome = VisitOnce(state->slots, plan, &record, &client);
    --state->counters.inFlight;
    // A visit a stop left running may still write its ring: that one is never given back.
    RingBack give(&state->transcripts, outcome != kVisitStopped ? transcript : nullptr);
    if (outcome == kVisitUnwanted) return MHD_NO;  // nobody to answer: the connection ends
    if (outcome == kVisitNoSlot) {
        ++state->counters.refusedNoSlot;
        return Refuse(state, connection, kRefusedNoSlot, MHD_HTTP_SERVICE_UNAVAILABLE,
                      "no visit slot came free in time for a visit (-j probes run at once)");
    }
    if (outcome == kVisitStopped)
        return Refuse(state, connection, kRefusedStopping, MHD_HTTP_SERVICE_UNAVAILABLE, "opscan is stopping");
    CountProbe(&state->counters, record.result);
    uint64_t tookUs = MonotonicUs() - arrivedUs;
    TellProbe(&state->events, query, record, tookUs);
    if (transcript != nullptr) state->history->Keep(query, record, *transcript, tookUs);
    return AnswerProbe(state, connection, query, record, transcript, arrivedUs, limitMs);
}
