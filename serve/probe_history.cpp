#include "serve/probe_history.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "platform/wall_clock.h"
#include "report/result_kinds.h"
#include "report/transcript_text.h"
#include "text/bounded_text.h"
#include "text/fixed_text.h"

namespace {

void WriteText(Output* out, const char* text) { out->Write(text, strlen(text)); }

// A name from a request or a server: control bytes escaped as the console
// escapes them, then HTML's own characters as entities.
void WriteShown(const char* name, Output* out) {
    char shown[kServerFieldSize * 4];
    EscapeControlBytes(shown, sizeof shown, name);
    WriteHtmlEscaped(shown, strlen(shown), out);
}

void WriteRow(const KeptProbe& probe, Output* out) {
    char when[kRfc3339MsSize];
    FormatRfc3339Ms(probe.endedUnixMs, when, sizeof when);
    char cells[256];
    snprintf(cells, sizeof cells, "<tr><td>%s</td><td>", when);
    WriteText(out, cells);
    WriteShown(probe.target, out);
    WriteText(out, "</td><td>");
    WriteShown(probe.channel, out);
    snprintf(cells, sizeof cells, "</td><td class=\"%s\">%s", probe.result == kResultOperator ? "good" : "bad",
             ResultName(probe.result));
    WriteText(out, cells);
    if (probe.firstOperator[0] != '\0') {  // the name as the console shows it, then as HTML text
        char shown[kTextFieldSize * 4];
        EscapeControlBytes(shown, sizeof shown, probe.firstOperator);
        WriteText(out, ": ");
        WriteHtmlEscaped(shown, strlen(shown), out);
    }
    unsigned long long tenths = static_cast<unsigned long long>(probe.tookUs / 100u);
    snprintf(cells, sizeof cells, "</td><td>%llu.%llu ms</td><td><a href=\"/logs?id=%llu\">log</a></td></tr>\n",
             tenths / 10, tenths % 10, static_cast<unsigned long long>(probe.id));
    WriteText(out, cells);
}

// The newest kept of `ring`, `back` probes back; nullptr past the oldest.
const KeptProbe* Back(const KeptProbe* ring, int limit, uint64_t kept, uint64_t back) {
    if (back >= kept || back >= static_cast<uint64_t>(limit)) return nullptr;
    return &ring[(kept - 1 - back) % static_cast<uint64_t>(limit)];
}

// Room for `limit` kept probes, none made: each is made the first time its
// ring reaches it, so that a large limit costs memory only once it is used.
KeptProbe* MakeRoom(int limit) {
    return static_cast<KeptProbe*>(::operator new(sizeof(KeptProbe) * static_cast<size_t>(limit), std::nothrow));
}

}  // namespace

void WriteHtmlEscaped(const char* text, size_t length, Output* out) {
    size_t from = 0;
    for (size_t i = 0; i < length; ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&#39;"; break;
            default: continue;
        }
        out->Write(text + from, i - from);
        WriteText(out, entity);
        from = i + 1;
    }
    out->Write(text + from, length - from);
}

int ProbeHistory::Start(int limit) {
    if (limit <= 0) return 1;
    all_ = MakeRoom(limit);
    failed_ = MakeRoom(limit);
    if (all_ == nullptr || failed_ == nullptr) return 0;
    limit_ = limit;
    return 1;
}

KeptProbe* ProbeHistory::Next(KeptProbe* ring, uint64_t* kept) const {
    uint64_t at = (*kept)++ % static_cast<uint64_t>(limit_);
    if (*kept <= static_cast<uint64_t>(limit_)) return new (&ring[at]) KeptProbe;  // the first time round
    return &ring[at];
}

void ProbeHistory::Keep(const ProbeQuery& query, const VisitRecord& record, const Transcript& transcript,
                        uint64_t tookUs) {
    if (limit_ == 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    KeptProbe& kept = *Next(all_, &keptAll_);
    kept.id = nextId_++;
    kept.endedUnixMs = WallClockUnixMs();
    CopyText(kept.target, sizeof kept.target, query.target.text);
    CopyText(kept.channel, sizeof kept.channel, query.channel != nullptr ? query.channel : "");
    kept.result = record.result;
    CopyText(kept.firstOperator, sizeof kept.firstOperator, record.operatorCount > 0 ? record.operators[0].user : "");
    kept.tookUs = tookUs;
    kept.transcript = transcript;
    if (record.result != kResultOperator) *Next(failed_, &keptFailed_) = kept;
}

// The two rings merged by id, newest first; a failed probe still in both shows once.
void ProbeHistory::WriteRows(Output* out) {
    std::lock_guard<std::mutex> hold(lock_);
    uint64_t a = 0;
    uint64_t f = 0;
    for (;;) {
        const KeptProbe* fromAll = Back(all_, limit_, keptAll_, a);
        const KeptProbe* fromFailed = Back(failed_, limit_, keptFailed_, f);
        if (fromAll == nullptr && fromFailed == nullptr) return;
        const KeptProbe* next =
            fromFailed == nullptr || (fromAll != nullptr && fromAll->id >= fromFailed->id) ? fromAll : fromFailed;
        if (fromAll != nullptr && next == fromAll) ++a;
        if (fromFailed != nullptr && fromFailed->id == next->id) ++f;
        WriteRow(*next, out);
    }
}

const KeptProbe* ProbeHistory::Find(uint64_t id) const {
    for (uint64_t back = 0;; ++back) {
        const KeptProbe* probe = Back(all_, limit_, keptAll_, back);
        if (probe == nullptr || probe->id < id) break;
        if (probe->id == id) return probe;
    }
    for (uint64_t back = 0;; ++back) {
        const KeptProbe* probe = Back(failed_, limit_, keptFailed_, back);
        if (probe == nullptr || probe->id < id) return nullptr;
        if (probe->id == id) return probe;
    }
}

int ProbeHistory::WriteTranscript(uint64_t id, Output* out) {
    FixedText<kTranscriptTextSize> text;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const KeptProbe* probe = id != 0 ? Find(id) : nullptr;
        if (probe == nullptr) return 0;
        ::WriteTranscript(probe->target, probe->channel, probe->transcript, &text);
    }
    WriteHtmlEscaped(text.Text(), text.Length(), out);
    return 1;
}
