#include "report/json_line.h"

#include "platform/wall_clock.h"
#include "report/line_builder.h"
#include "report/result_kinds.h"
#include "report/watch_change.h"
#include "text/ipv6_text.h"
#include "text/utf8.h"

namespace {

void EscapeJsonCharacter(LineBuilder* line, unsigned codePoint, const char* bytes, size_t length) {
    if (codePoint == '"' || codePoint == '\\') {
        const char escaped[] = {'\\', static_cast<char>(codePoint)};
        line->Append(escaped, sizeof escaped);
    } else if (IsTerminalControl(codePoint)) {  // escaped, so that a decoded string cannot reach a terminal raw
        line->AppendFormat("\\u%04x", codePoint);
    } else {
        line->Append(bytes, length);
    }
}

// Milliseconds with three decimals from microseconds, or null for none.
void AppendDuration(LineBuilder* line, const char* name, int64_t us) {
    if (us == kNoDuration) {
        line->AppendFormat(",\"%s\":null", name);
    } else {
        // The remainder is padded to three digits: 1234567 us gives 1234.567, and 50 us gives
        // 0.050 rather than 0.50.
        line->AppendFormat(",\"%s\":%lld.%03lld", name, static_cast<long long>(us / 1000),
                           static_cast<long long>(us % 1000));
    }
}

char jsonLine[kJsonLineSize];  // the driver's thread only

void AppendWatchFields(LineBuilder* line, const JsonWatchFields& watch) {
    line->AppendFormat(",\"round\":%llu", static_cast<unsigned long long>(watch.round));
    // A server's first visit has nothing to compare with, so its line carries the round alone.
    if (watch.previous == nullptr) return;
    const VisitRecord& previous = *watch.previous;
    line->AppendFormat(",\"previous\":{\"result\":\"%s\"", ResultName(previous.result));
    // operators[0] is read only for this result; after any other, user and flags are absent.
    if (previous.result == kResultOperator) {
        line->AppendText(",\"user\":");
        AppendJsonString(line, previous.operators[0].user);
        line->AppendFormat(",\"flags\":%lu", static_cast<unsigned long>(previous.operators[0].flags));
    }
    if (watch.all) AppendJsonOperators(line, previous);
    line->AppendText("}");
}

}  // namespace

void AppendJsonString(LineBuilder* line, const char* text) { AppendQuotedUtf8(line, text, EscapeJsonCharacter); }

void AppendJsonOperators(LineBuilder* line, const VisitRecord& record) {
    line->AppendText(",\"operators\":[");
    // Also bounded by kOperatorsMax, the number of operators kJsonLineSize leaves room for.
    for (int i = 0; i < record.operatorCount && i < kOperatorsMax; ++i) {
        line->AppendText(i == 0 ? "{\"user\":" : ",{\"user\":");
        AppendJsonString(line, record.operators[i].user);
        line->AppendFormat(",\"flags\":%lu}", static_cast<unsigned long>(record.operators[i].flags));
    }
    // Users are counted only when the list was read to its end: null keeps the line's shape.
    if (record.wholeList) {
        line->AppendFormat("],\"users\":%d,\"whole_list\":true", record.users);
    } else {
        line->AppendText("],\"users\":null,\"whole_list\":false");
    }
}

size_t FormatJsonLine(char* line, size_t size, const ServerEntry& entry, const char* channel,
                      const VisitRecord& outcome, const JsonWatchFields* watch) {
    LineBuilder json(line, size);
    json.AppendText("{\"server\":");
    AppendJsonString(&json, entry.text);
    if (outcome.addressKnown) {
        char shown[kAddressTextSize];
        FormatAddress(outcome.address.family, outcome.address.bytes, shown, sizeof shown);
        json.AppendFormat(",\"address\":\"%s\"", shown);
    } else {
        json.AppendText(",\"address\":null");
    }
    json.AppendFormat(",\"port\":%u,\"channel\":", static_cast<unsigned>(entry.port));
    AppendJsonString(&json, channel);
    json.AppendFormat(",\"result\":\"%s\"", ResultName(outcome.result));
    if (outcome.result == kResultOperator) {
        json.AppendText(",\"user\":");
        AppendJsonString(&json, outcome.operators[0].user);
        json.AppendFormat(",\"flags\":%lu", static_cast<unsigned long>(outcome.operators[0].flags));
    }
    if (outcome.result == kResultUnhandledEvent)
        json.AppendFormat(",\"event\":%ld", static_cast<long>(outcome.eventId));
    if (outcome.listAsked) {
        AppendJsonOperators(&json, outcome);
        if (outcome.operatorsCut) json.AppendText(",\"operators_cut\":true");
    }
    json.AppendFormat(",\"elapsed_ms\":%llu", static_cast<unsigned long long>(outcome.elapsedMs));
    char started[kRfc3339MsSize];
    FormatRfc3339Ms(outcome.startedUnixMs, started, sizeof started);
    json.AppendFormat(",\"time\":\"%s\"", started);
    AppendDuration(&json, "connect_ms", outcome.connectUs);
    AppendDuration(&json, "answer_ms", outcome.answerUs);
    if (watch != nullptr) AppendWatchFields(&json, *watch);
    // An IPv4 address entry's line keeps the shape it always had.
    if (entry.address.family != 4) {
        if (outcome.addressKnown) {
            json.AppendFormat(",\"family\":%d", outcome.address.family);
        } else {
            json.AppendText(",\"family\":null");
        }
    }
    json.AppendText("}\n");
    return json.Length();
}

void JsonLineWriter::Start(const ServerList& list, int wholeList, const char* newChannel, int inWatch, Output* newOut) {
    servers = &list;
    all = wholeList;
    channel = newChannel;
    watch = inWatch;
    round = 1;
    out = newOut;
}

// One progress object serves every visit, since the line is made from the finished record alone.
VisitProgress* JsonLineWriter::BeginVisit(int) { return &quiet; }

void JsonLineWriter::EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) {
    if (watch && previous != nullptr && !VisitChanged(*previous, record)) return;
    JsonWatchFields fields = {round, previous, all};
    size_t length =
        FormatJsonLine(jsonLine, sizeof jsonLine, servers->entries[index], channel, record, watch ? &fields : nullptr);
    out->Write(jsonLine, length);
    out->Flush();  // a reader sees each visit as it ends
}
