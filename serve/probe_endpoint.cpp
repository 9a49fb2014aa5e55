#include "serve/probe_endpoint.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "report/prometheus_metrics.h"
#include "serve/answer.h"
#include "serve/probe_query.h"
#include "text/bounded_text.h"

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

int IsListed(ExporterState* state, const ServerEntry& target) {
    std::lock_guard<std::mutex> hold(state->configLock);
    return ListsServer(*state->servers, target);
}

// What the probe's one visit is given: the guest's logon on a target not in
// the list, unless the account may go there too; its log lines to debug as
// well when the query asks for them.
VisitPlan ProbePlan(const ExporterState& state, const ProbeQuery& query, int listed, uint64_t startByUs,
                    uint64_t deadlineUs, DebugLog* debug) {
    const Logon* logon = listed || state.anyTargetAccount ? state.logon : state.guestLogon;
    VisitLog lines = {state.log, 1, query.debug ? debug : nullptr};  // probes at once: the log's lines carry the server
    return {&query.target, query.channel, logon,     state.timeoutMs, query.wholeList,
            lines,         deadlineUs,    startByUs, nullptr,         nullptr};
}

// The answer is made on the connection's own thread, in a buffer of its own.
MHD_Result AnswerProbe(ExporterState* state, MHD_Connection* connection, const ProbeQuery& query,
                       const VisitRecord& record, const DebugLog& debug, uint64_t startedUs, unsigned limitMs) {
    FixedText<kAnswerSize> answer;
    if (query.debug) {
        static const char kLogs[] = "Logs for the probe:\n";
        static const char kMetrics[] = "\nMetrics that would have been returned:\n";
        answer.Write(kLogs, sizeof kLogs - 1);
        answer.Write(debug.lines.Text(), debug.lines.Length());
        if (debug.lines.Cut()) answer.Write("(the rest of the log is cut)\n", 29);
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
    return AnswerLine(state, connection, MHD_HTTP_FORBIDDEN, why);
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

}  // namespace

MHD_Result ServeProbe(ExporterState* state, MHD_Connection* connection, uint64_t arrivedUs) {
    ProbeQuery query;
    ProbeQueryReader reader(&query);
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, TakeParameter, &reader);
    char why[kProbeReasonSize];
    if (!reader.Finish(state->channel, why, sizeof why))
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    int listed = IsListed(state, query.target);
    if (!listed && !state->allowAnyTarget) return RefuseTarget(state, connection, query.target);
    const char* header =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Prometheus-Scrape-Timeout-Seconds");
    unsigned limitMs = 0;
    if (!ProbeLimitMs(header, state->timeoutOffsetMs, state->maxTimeMs, &limitMs, why, sizeof why)) {
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    }
    DebugLog debug;  // on the connection's own thread: one per request
    ClientStillThere client(connection);
    uint64_t deadlineUs = arrivedUs + limitMs * uint64_t{1000};
    VisitPlan plan = ProbePlan(*state, query, listed, StartByUs(arrivedUs, deadlineUs), deadlineUs, &debug);
    VisitRecord record;
    ++state->counters.inFlight;
    VisitOutcome outcome = VisitOnce(state->slots, plan, &record, &client);
    --state->counters.inFlight;
    if (outcome == kVisitUnwanted) return MHD_NO;  // nobody to answer: the connection ends
    if (outcome == kVisitNoSlot) {
        ++state->counters.refusedNoSlot;
        return AnswerLine(state, connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                          "no visit slot came free in time for a visit (-j probes run at once)");
    }
    if (outcome == kVisitStopped)
        return AnswerLine(state, connection, MHD_HTTP_SERVICE_UNAVAILABLE, "opscan is stopping");
    CountProbe(&state->counters, record.result);
    // cppcheck-suppress uninitvar ; the log's text is read only up to what was written
    return AnswerProbe(state, connection, query, record, debug, arrivedUs, limitMs);
}
