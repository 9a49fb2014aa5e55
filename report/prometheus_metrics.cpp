#include "report/prometheus_metrics.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/first_error.h"
#include "text/bounded_text.h"

#include "text/utf8.h"

namespace {

enum {
    kMetricLineSize = 2048,  // the name, three labels of which each byte may grow threefold, the value
    kLabelValueSize = kTextFieldSize * 3 + 8,  // a user name, every byte replaced, and its quotes
};

// The format's three escapes; a control byte is replaced, never passed.
void EscapeLabelCharacter(LineBuilder* line, unsigned codePoint, const char* bytes, size_t length) {
    if (codePoint == '\\') {
        line->Append("\\\\", 2);
    } else if (codePoint == '"') {
        line->Append("\\\"", 2);
    } else if (codePoint == '\n') {
        line->Append("\\n", 2);
    } else if (IsControlCodePoint(codePoint)) {
        line->Append(kUtf8Replacement, sizeof kUtf8Replacement - 1);
    } else {
        line->Append(bytes, length);
    }
}

// name{server="...",channel="..." (the brace left open for more labels)
void BeginSample(LineBuilder* line, const char* name, const ScanReport& scan, int i) {
    line->Clear();
    line->AppendText(name);
    line->AppendText("{server=");
    AppendLabelValue(line, scan.servers[i].text);
    line->AppendText(",channel=");
    AppendLabelValue(line, scan.channel);
}

void EndSample(LineBuilder* line, Output* output) {
    line->Append("\n", 1);
    line->WriteTo(output);
}

// A server listed twice would give the same series twice, which a scrape
// refuses: its first visit stands for it.
int IsRepeat(const ScanReport& scan, int i) {
    for (int j = 0; j < i; ++j) {
        if (strcmp(scan.servers[j].text, scan.servers[i].text) == 0) return 1;
    }
    return 0;
}

typedef int64_t (*Value)(const VisitRecord& record);

// One sample per server: the value as an integer, or with `places` decimals
// after dividing by 10^places; a value of kNoDuration leaves the series out.
// A visit never begun says nothing of its server, so that no rule reads
// it as down: only its opscan_result is written.
void WritePerServer(const MetricFamily& family, const ScanReport& scan, Value value, int places, Output* output) {
    WriteMetricFamilyHead(family, output);
    static char storage[kMetricLineSize];
    LineBuilder line(storage, sizeof storage);
    for (int i = 0; i < scan.count; ++i) {
        int64_t v = value(scan.records[i]);
        if (IsRepeat(scan, i) || v == kNoDuration || scan.records[i].result == kResultNotVisited) continue;
        BeginSample(&line, family.name, scan, i);
        line.AppendText("} ");
        line.AppendDecimal(static_cast<uint64_t>(v), places);
        EndSample(&line, output);
    }
}

void WriteResults(const ScanReport& scan, Output* output) {
    WriteMetricFamilyHead(
        {"opscan_result", "gauge", "1 for the result kind of the latest visit, 0 for every other kind."}, output);
    static char storage[kMetricLineSize];
    LineBuilder line(storage, sizeof storage);
    for (int i = 0; i < scan.count; ++i) {
        if (IsRepeat(scan, i)) continue;
        for (const ResultKind& kind : kResultKinds) {
            BeginSample(&line, "opscan_result", scan, i);
            line.AppendFormat(",result=\"%s\"} %d", kind.name, scan.records[i].result == kind.result);
            EndSample(&line, output);
        }
    }
}

void WriteOperatorInfo(const ScanReport& scan, Output* output) {
    WriteMetricFamilyHead({"opscan_operator_info", "gauge", "One series per operator seen in the channel."}, output);
    static char storage[kMetricLineSize];
    static char labels[kOperatorsMax][kLabelValueSize];
    LineBuilder line(storage, sizeof storage);
    for (int i = 0; i < scan.count; ++i) {
        const VisitRecord& record = scan.records[i];
        if (IsRepeat(scan, i)) continue;
        for (int k = 0; k < record.operatorCount && k < kOperatorsMax; ++k) {
            LineBuilder label(labels[k], sizeof labels[k]);
            AppendLabelValue(&label, record.operators[k].user);
            // Names that differ only in bytes replaced by U+FFFD would make one series twice.
            int seen = 0;
            for (int j = 0; j < k && !seen; ++j) seen = strcmp(labels[j], labels[k]) == 0;
            if (seen) continue;
            BeginSample(&line, "opscan_operator_info", scan, i);
            line.AppendText(",user=");
            line.AppendText(labels[k]);
            line.AppendText("} 1");
            EndSample(&line, output);
        }
    }
}

// name{channel="..."} VALUE, for what belongs to the scan as a whole.
void WriteScanWide(const MetricFamily& family, const ScanReport& scan, uint64_t value, int places, Output* output) {
    WriteMetricFamilyHead(family, output);
    static char storage[kMetricLineSize];
    LineBuilder line(storage, sizeof storage);
    line.AppendFormat("%s{channel=", family.name);
    AppendLabelValue(&line, scan.channel);
    line.AppendText("} ");
    line.AppendDecimal(value, places);
    EndSample(&line, output);
}

void WriteCounters(const ScanReport& scan, const WatchStats& counters, Output* output) {
    WriteScanWide({"opscan_rounds_total", "counter", "Rounds of visits since the watch started."}, scan,
                  counters.Rounds(), 0, output);
    WriteMetricFamilyHead({"opscan_visits_total", "counter", "Visits since the watch started, by result kind."},
                          output);
    static char storage[kMetricLineSize];
    LineBuilder line(storage, sizeof storage);
    for (int i = 0; i < scan.count; ++i) {
        if (IsRepeat(scan, i)) continue;
        for (const ResultKind& kind : kResultKinds) {
            BeginSample(&line, "opscan_visits_total", scan, i);
            line.AppendFormat(",result=\"%s\"} ", kind.name);
            line.AppendDecimal(counters.Of(i).byResult[kind.result], 0);
            EndSample(&line, output);
        }
    }
}

}  // namespace

void WriteMetricFamilyHead(const MetricFamily& family, Output* output) {
    static char storage[kMetricLineSize];
    LineBuilder line(storage, sizeof storage);
    // In pieces: a formatted piece is short, and a name may be long.
    const char* const pieces[] = {"# HELP ",   family.name, " ",         family.help, "\n# TYPE ",
                                  family.name, " ",         family.type, "\n"};
    for (const char* piece : pieces) line.AppendText(piece);
    line.WriteTo(output);
}

void AppendLabelValue(LineBuilder* line, const char* text) { AppendQuotedUtf8(line, text, EscapeLabelCharacter); }

void WritePrometheusMetrics(const ScanReport& scan, const WatchStats* counters, Output* output) {
    WritePerServer(
        {"opscan_up", "gauge", "1 when the server was reached and the logon went out, else 0."}, scan,
        [](const VisitRecord& r) -> int64_t { return Reached(r); }, 0, output);
    WritePerServer(
        {"opscan_operator_present", "gauge", "1 when the server lists an operator in the channel, else 0."}, scan,
        [](const VisitRecord& r) -> int64_t { return r.result == kResultOperator; }, 0, output);
    WriteResults(scan, output);
    WritePerServer(
        {"opscan_operators", "gauge", "Operators seen in the channel."}, scan,
        [](const VisitRecord& r) -> int64_t { return r.operatorCount; }, 0, output);
    if (scan.usersCounted) {
        WritePerServer(
            {"opscan_operators_cut", "gauge", "1 when opscan_operator_info names only the first 32 operators, else 0."},
            scan, [](const VisitRecord& r) -> int64_t { return r.operatorsCut; }, 0, output);
        WritePerServer(
            {"opscan_users", "gauge", "Users in the channel's member list."}, scan,
            [](const VisitRecord& r) -> int64_t { return r.wholeList ? r.users : kNoDuration; }, 0, output);
    }
    WriteOperatorInfo(scan, output);
    WritePerServer(
        {"opscan_connect_seconds", "gauge", "From the start of the connect to the connection."}, scan,
        [](const VisitRecord& r) -> int64_t { return r.connectUs; }, 6, output);
    WritePerServer(
        {"opscan_answer_seconds", "gauge", "From the join to the event line that decided the result."}, scan,
        [](const VisitRecord& r) -> int64_t { return r.answerUs; }, 6, output);
    WritePerServer(
        {"opscan_visit_seconds", "gauge", "The whole visit of the server."}, scan,
        [](const VisitRecord& r) -> int64_t { return static_cast<int64_t>(r.elapsedMs); }, 3, output);
    WriteScanWide({"opscan_scan_duration_seconds", "gauge", "The whole scan, every server."}, scan, scan.durationMs, 3,
                  output);
    WriteScanWide({"opscan_scan_timestamp_seconds", "gauge", "When the scan ended, in Unix seconds."}, scan,
                  static_cast<uint64_t>(scan.endedUnixMs), 3, output);
    if (counters != nullptr) WriteCounters(scan, *counters, output);
}

void PrometheusMetricsWriter::Start(Output* newOutput, const char* newReplacePath) {
    output = newOutput;
    replacePath = newReplacePath;
    replaceError = 0;
}

void PrometheusMetricsWriter::EndScan(const ScanReport& scan, const WatchStats* counters) {
    if (replacePath == nullptr) {
        WritePrometheusMetrics(scan, counters, output);
        return;
    }
    int error = 0;
    if (replaced.Open(replacePath)) {
        WritePrometheusMetrics(scan, counters, &replaced);
        error = replaced.Commit();
    } else {
        error = errno != 0 ? errno : EIO;
    }
    if (error == 0 || !KeepFirstError(&replaceError, error)) return;
    char shown[kSettingErrorSize];
    EscapeControlBytes(shown, sizeof shown, replacePath);
    fprintf(stderr, "opscan: --output: cannot replace %s: %s\n", shown, strerror(error));
}
