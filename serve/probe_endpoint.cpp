#include "serve/probe_endpoint.h"

#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "report/prometheus_metrics.h"
#include "serve/answer.h"
#include "serve/probe_query.h"
#include "text/bounded_text.h"

namespace {

const char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";
const char kDebugType[] = "text/plain; charset=utf-8";

MHD_Result TakeParameter(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<ProbeQueryReader*>(cls)->Take(key, value);
    return MHD_YES;
}

int IsAllowedTarget(ExporterState* state, const ServerEntry& target) {
    if (state->allowAnyTarget) return 1;
    std::lock_guard<std::mutex> hold(state->configLock);
    return ListsServer(*state->servers, target);
}

// The probe's one visit, by the deadline; its log lines go to debug too when the query asks for them.
VisitOutcome VisitTarget(ExporterState* state, const ProbeQuery& query, uint64_t deadlineUs, DebugLog* debug,
                         VisitRecord* record) {
    VisitPlan plan = {
        &query.target,
        query.channel,
        state->logon,
        state->timeoutMs,
        query.wholeList,
        {state->log, 1, query.debug ? debug : nullptr},  // probes at once: the log's lines carry the server
        deadlineUs,
        nullptr};
    ++state->counters.inFlight;
    VisitOutcome outcome = VisitOnce(state->slots, plan, record);
    --state->counters.inFlight;
    return outcome;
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

}  // namespace

MHD_Result ServeProbe(ExporterState* state, MHD_Connection* connection) {
    uint64_t startedUs = MonotonicUs();
    ProbeQuery query;
    ProbeQueryReader reader(&query);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, TakeParameter, &reader);
    char why[kProbeReasonSize];
    if (!reader.Finish(state->channel, why, sizeof why))
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    if (!IsAllowedTarget(state, query.target)) {
        ++state->counters.refusedTarget;
        char shown[kShownTextSize];
        EscapeControlBytes(shown, sizeof shown, query.target.text);
        snprintf(why, sizeof why, "target %s is not in the server list", shown);
        return AnswerLine(state, connection, MHD_HTTP_FORBIDDEN, why);
    }
    const char* header =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Prometheus-Scrape-Timeout-Seconds");
    unsigned limitMs = 0;
    if (!ProbeLimitMs(header, state->timeoutOffsetMs, state->maxTimeMs, &limitMs, why, sizeof why)) {
        return AnswerLine(state, connection, MHD_HTTP_BAD_REQUEST, why);
    }
    DebugLog debug;  // on the connection's own thread: one per request
    VisitRecord record;
    VisitOutcome outcome = VisitTarget(state, query, startedUs + limitMs * uint64_t{1000}, &debug, &record);
    if (outcome == kVisitNoSlot) {
        ++state->counters.refusedNoSlot;
        return AnswerLine(state, connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                          "no visit slot came free within the probe's time limit (-j probes run at once)");
    }
    if (outcome == kVisitStopped)
        return AnswerLine(state, connection, MHD_HTTP_SERVICE_UNAVAILABLE, "opscan is stopping");
    CountProbe(&state->counters, record.result);
    // cppcheck-suppress uninitvar ; the log's text is read only up to what was written
    return AnswerProbe(state, connection, query, record, debug, startedUs, limitMs);
}
