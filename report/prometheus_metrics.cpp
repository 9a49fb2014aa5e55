/*
 * Renders a round of visits as metric families, either to an output or into a file replaced each
 * round. WriteVisitFamilies sets the order of the families and hands small value functions to
 * WritePerServer and WritePerKind, which do the looping and leave out servers listed twice. Watch
 * counters are added only when given, and a probe adds its own two metrics after the same
 * families. PrometheusMetricsWriter remembers the first failed replacement so that EndRun can
 * report it in the exit status.
 */
#include "report/prometheus_metrics.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/first_error.h"
#include "text/bounded_text.h"
#include "text/shown_text.h"

namespace {

// U+FFFD takes three bytes in UTF-8, more than the two of an escape, so three per byte is the
// worst growth.
enum { kLabelValueSize = kTextFieldSize * 3 + 8 };  // a user name, every byte replaced, and its quotes

// name{server="...",channel="..." (more labels may follow)
void BeginServerSample(PrometheusText* text, const char* name, const VisitsReport& visits, int i) {
    text->BeginSample(name);
    text->Label("server", visits.servers[i].text);
    text->Label("channel", visits.channel);
}

// A server listed twice would give the same series twice, which a scrape
// refuses: its first visit stands for it.
int IsRepeat(const VisitsReport& visits, int i) {
    // Looks only at earlier entries, comparing the exact text: for the list a, b, a the answers
    // are 0, 0, 1.
    for (int j = 0; j < i; ++j) {
        if (strcmp(visits.servers[j].text, visits.servers[i].text) == 0) return 1;
    }
    return 0;
}

// Signed, so that kNoDuration can travel as a value; WritePerServer must test for it before its
// cast to unsigned.
typedef int64_t (*Value)(const VisitRecord& record);

// One sample per server: the value as an integer, or with `places` decimals
// after dividing by 10^places; a value of kNoDuration leaves the series out.
// A visit never begun says nothing of its server, so that no rule reads
// it as down: only its opscan_result is written.
void WritePerServer(const MetricFamily& family, const VisitsReport& visits, Value value, int places,
                    PrometheusText* text) {
    // The HELP and TYPE lines go out even when every server is then left out, so a family may
    // appear without samples.
    text->Family(family);
    for (int i = 0; i < visits.count; ++i) {
        int64_t v = value(visits.records[i]);
        if (IsRepeat(visits, i) || v == kNoDuration || visits.records[i].result == kResultNotVisited) continue;
        BeginServerSample(text, family.name, visits, i);
        // A value of 1234567 with 6 places is written as 1.234567, which is how microseconds
        // become seconds.
        text->EndSample(static_cast<uint64_t>(v), places);
    }
}

// One sample per server and result kind. stats: the watch's of the server, or nullptr.
typedef uint64_t (*KindValue)(const VisitRecord& record, const ServerWatchStats* stats, const ResultKind& kind);

void WritePerKind(const MetricFamily& family, const VisitsReport& visits, const WatchStats* counters, KindValue value,
                  PrometheusText* text) {
    // Unlike WritePerServer, this keeps servers that were not visited, and it writes the zeros
    // too: two distinct servers give 2 * kResultKindCount samples, and a series does not vanish
    // when its kind stops occurring.
    text->Family(family);
    for (int i = 0; i < visits.count; ++i) {
        if (IsRepeat(visits, i)) continue;
        // Stays nullptr when there are no counters, so a value function may use stats only if its
        // caller passes them, as WriteCounters does.
        const ServerWatchStats* stats = counters != nullptr ? &counters->Of(i) : nullptr;
        for (const ResultKind& kind : kResultKinds) {
            BeginServerSample(text, family.name, visits, i);
            text->Label("result", kind.name);
            text->EndSample(value(visits.records[i], stats, kind), 0);
        }
    }
}

void WriteOperatorInfo(const VisitsReport& visits, PrometheusText* text) {
    text->Family({"opscan_operator_info", "gauge", "One series per operator seen in the channel."});
    // The escaped labels of one visit's operators, kept so that later names can be compared with
    // them. The next visit overwrites them, since equal names on different servers are different
    // series.
    char labels[kOperatorsMax][kLabelValueSize];
    for (int i = 0; i < visits.count; ++i) {
        const VisitRecord& record = visits.records[i];
        if (IsRepeat(visits, i)) continue;
        // The count may go beyond the names kept, so both arrays are guarded by kOperatorsMax.
        for (int k = 0; k < record.operatorCount && k < kOperatorsMax; ++k) {
            LineBuilder label(labels[k], sizeof labels[k]);
            AppendLabelValue(&label, record.operators[k].user);
            // Names that differ only in bytes replaced by U+FFFD would make one series twice.
            int seen = 0;
            // Compares the escaped forms, not the names: "a" followed by byte FE and "a" followed
            // by byte FF both become "a" and U+FFFD, and only the first is written.
            for (int j = 0; j < k && !seen; ++j) seen = strcmp(labels[j], labels[k]) == 0;
            if (seen) continue;
            BeginServerSample(text, "opscan_operator_info", visits, i);
            // The label is quoted already; Label would escape its quotes and backslashes a second
            // time.
            text->QuotedLabel("user", labels[k]);
            text->EndSample(1, 0);
        }
    }
}

// name{channel="..."} VALUE, for what belongs to the visits as a whole.
void WriteAllVisits(const MetricFamily& family, const VisitsReport& visits, uint64_t value, int places,
                    PrometheusText* text) {
    text->Family(family);
    text->BeginSample(family.name);
    text->Label("channel", visits.channel);
    text->EndSample(value, places);
}

void WriteCounters(const VisitsReport& visits, const WatchStats& counters, PrometheusText* text) {
    WriteAllVisits({"opscan_rounds_total", "counter", "Rounds of visits since the watch started."}, visits,
                   counters.Rounds(), 0, text);
    WritePerKind(
        {"opscan_visits_total", "counter", "Visits since the watch started, by result kind."}, visits, &counters,
        [](const VisitRecord&, const ServerWatchStats* stats, const ResultKind& kind) -> uint64_t {
            // Indexed by the enum value itself, not by the row in kResultKinds, which is one
            // lower.
            return stats->byResult[kind.result];
        },
        text);
}

// How long each visit's steps took, and the visits together.
void WriteTimes(const VisitsReport& visits, PrometheusText* text) {
    // The places must match the unit of the field: 6 for microseconds, 3 for milliseconds, so that
    // every family here comes out in seconds. A step without a duration gives no sample rather
    // than a zero.
    WritePerServer(
        {"opscan_connect_seconds", "gauge", "From the start of the connect to the connection."}, visits,
        [](const VisitRecord& r) -> int64_t { return r.connectUs; }, 6, text);
    WritePerServer(
        {"opscan_answer_seconds", "gauge", "From the join to the event line that decided the result."}, visits,
        [](const VisitRecord& r) -> int64_t { return r.answerUs; }, 6, text);
    WritePerServer(
        {"opscan_visit_seconds", "gauge", "The whole visit of the server."}, visits,
        [](const VisitRecord& r) -> int64_t { return static_cast<int64_t>(r.elapsedMs); }, 3, text);
    WriteAllVisits({"opscan_scan_duration_seconds", "gauge", "The whole scan, every server."}, visits,
                   visits.durationMs, 3, text);
    WriteAllVisits({"opscan_scan_timestamp_seconds", "gauge", "When the scan ended, in Unix seconds."}, visits,
                   static_cast<uint64_t>(visits.endedUnixMs), 3, text);
}

void WriteVisitFamilies(const VisitsReport& visits, const WatchStats* counters, PrometheusText* text) {
    WritePerServer(
        {"opscan_up", "gauge", "1 when the server was reached and the logon went out, else 0."}, visits,
        [](const VisitRecord& r) -> int64_t { return Reached(r); }, 0, text);
    WritePerServer(
        {"opscan_operator_present", "gauge", "1 when the server lists an operator in the channel, else 0."}, visits,
        [](const VisitRecord& r) -> int64_t { return r.result == kResultOperator; }, 0, text);
    // No counters are passed even in a watch, because this family tells of the latest visit alone.
    // Exactly one kind is 1 for a visit whose result has a row.
    WritePerKind(
        {"opscan_result", "gauge", "1 for the result kind of the latest visit, 0 for every other kind."}, visits,
        nullptr,
        [](const VisitRecord& r, const ServerWatchStats*, const ResultKind& kind) -> uint64_t {
            return r.result == kind.result;
        },
        text);
    WritePerServer(
        {"opscan_operators", "gauge", "Operators seen in the channel."}, visits,
        [](const VisitRecord& r) -> int64_t { return r.operatorCount; }, 0, text);
    // Without member lists these two families are left out whole, header lines included.
    if (visits.usersCounted) {
        WritePerServer(
            {"opscan_operators_cut", "gauge", "1 when opscan_operator_info names only the first 32 operators, else 0."},
            visits, [](const VisitRecord& r) -> int64_t { return r.operatorsCut; }, 0, text);
        // A server whose list was not read to its end gives no sample, so a partial count is not
        // shown as the number of users.
        WritePerServer(
            {"opscan_users", "gauge", "Users in the channel's member list."}, visits,
            [](const VisitRecord& r) -> int64_t { return r.wholeList ? r.users : kNoDuration; }, 0, text);
    }
    WriteOperatorInfo(visits, text);
    WriteTimes(visits, text);
    if (counters != nullptr) WriteCounters(visits, *counters, text);
}

// The server answered the join: whatever the channel said, the probe reached it.
int ProbeSucceeded(VisitResult result) {
    // Searched by value rather than through a fallback row: a result without a row counts as
    // failure. This is narrower than opscan_up, since kResultError counts as reached but not as an
    // answer to the join.
    for (const ResultKind& kind : kResultKinds) {
        if (kind.result == result) return kind.channelAnswered;
    }
    return 0;
}

}  // namespace

void WritePrometheusMetrics(const VisitsReport& visits, const WatchStats* counters, Output* output) {
    PrometheusText text(output);
    WriteVisitFamilies(visits, counters, &text);
}

void WriteProbeMetrics(const VisitsReport& probe, uint64_t tookUs, Output* output) {
    PrometheusText text(output);
    WriteVisitFamilies(probe, nullptr, &text);
    // Reads the first record without looking at the count, so the caller must pass a report with
    // at least one visit.
    text.Single({"opscan_probe_success", "gauge", "1 when the server answered the join, else 0."},
                static_cast<uint64_t>(ProbeSucceeded(probe.records[0].result)), 0);
    text.Single({"opscan_probe_duration_seconds", "gauge", "How long the probe took, in seconds."}, tookUs, 6);
}

void PrometheusMetricsWriter::Start(Output* newOutput, const char* newReplacePath) {
    output = newOutput;
    replacePath = newReplacePath;
    replaceError = 0;
}

void PrometheusMetricsWriter::EndRound(const VisitsReport& visits, const WatchStats* counters) {
    if (replacePath == nullptr) {
        WritePrometheusMetrics(visits, counters, output);
        return;
    }
    // Stays 0 only if the file was opened and Commit reported no error; either failure takes the
    // same path below.
    int error = 0;
    if (replaced.Open(replacePath)) {
        WritePrometheusMetrics(visits, counters, &replaced);
        error = replaced.Commit();
    } else {
        // A failed open that left errno at 0 must still count as a failure, because 0 means
        // success below.
        error = errno != 0 ? errno : EIO;
    }
    // Later rounds try the file again, but a later success does not clear replaceError, so one
    // lost round is enough for EndRun to return kExitOutputLost.
    if (error == 0 || !KeepFirstError(&replaceError, error)) return;
    char shown[kSettingErrorSize];
    // The path is escaped before it is printed, so control bytes in it do not reach the terminal
    // as they are.
    EscapeControlBytes(shown, sizeof shown, replacePath);
    fprintf(stderr, "opscan: --output: cannot replace %s: %s\n", shown, strerror(error));
}
