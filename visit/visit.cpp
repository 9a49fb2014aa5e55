#include "visit/visit.h"

#include <stdio.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/wall_clock.h"
#include "visit/endings.h"

namespace {

// A record with `result` and nothing a visit would have found: no times,
// no operators; the address only where the entry is one.
void BeginRecord(const ServerEntry& entry, VisitResult result, VisitRecord* record) {
    *record = VisitRecord();
    record->result = result;
    record->connectUs = kNoDuration;
    record->answerUs = kNoDuration;
    // An address entry is the address used; a name's lookup is the visit's own.
    if (result != kResultNone && entry.address.family != 0) {
        record->addressKnown = 1;
        record->address = entry.address;
    }
}

// The channel, and the log lines: visits at once tell theirs apart by the server; in turn they need not.
void WireClient(const VisitPlan& plan, OperatorClient* client, LogWriter* logWriter) {
    client->SetChannel(plan.channel);
    client->SetLogOutput(nullptr);
    if (plan.log.sink == nullptr || !plan.log.sink->IsOpen()) return;
    char prefix[kServerFieldSize + 3] = "";
    if (plan.log.namesServer) snprintf(prefix, sizeof prefix, "[%s] ", plan.entry->text);
    logWriter->Attach(plan.log.sink, prefix);
    client->SetLogOutput(logWriter);
}

// The entry as written; a bare IPv6 address in brackets, so that its last group never reads as a port.
void NameOnConsole(const ServerEntry& entry, OperatorClient* client) {
    if (entry.address.family != 6 || entry.text[0] == '[') {
        client->NameServer(entry.text);
        return;
    }
    char bracketed[kServerFieldSize + 2];
    snprintf(bracketed, sizeof bracketed, "[%s]", entry.text);
    client->NameServer(bracketed);
}

// The result and why, stamped as the visit settles.
void SettleTranscript(const OperatorClient& client, const VisitRecord& record, Transcript* transcript) {
    char reason[kTranscriptReasonSize];
    DescribeEnding(client.LastEnd(), client.Seen(), client.Times(), record, *transcript, reason, sizeof reason);
    transcript->Settle(record.result, reason);
}

}  // namespace

void VisitMarks::Begin() {
    startedMs.store(MonotonicMs());
    startedUnixMs.store(WallClockUnixMs());  // the visit's own stamp follows at once
    connectUs.store(kNoDuration);
}

void BeginVisit(const VisitPlan& plan, OperatorClient* client, LogWriter* logWriter, VisitRecord* record,
                VisitMarks* marks, const std::atomic<int>* cut, VisitUnderWay* visit) {
    const ServerEntry& entry = *plan.entry;
    WireClient(plan, client, logWriter);
    client->WatchCut(cut);
    visit->client = client;
    visit->record = record;
    visit->marks = marks;
    visit->transcript = plan.transcript;
    visit->progress = plan.progress != nullptr ? plan.progress->BeginVisit() : &visit->quiet;
    visit->startedMs = MonotonicMs();
    BeginRecord(entry, kResultNone, record);
    record->startedUnixMs = WallClockUnixMs();
    if (marks != nullptr) marks->startedUnixMs.store(record->startedUnixMs);
    record->listAsked = plan.wholeList;
    client->Configure(plan.logon->account, plan.logon->password, entry.host, entry.port);
    NameOnConsole(entry, client);
    client->SetFamily(plan.family);
    client->SetTimeout(plan.timeoutMs);
    client->SetEndBy(plan.deadlineUs);
    client->SetOutput(visit->progress);
    client->SetTrace(plan.transcript);
    if (plan.transcript != nullptr) plan.transcript->Begin(plan.logon->password);
    client->StartVisit(record, plan.wholeList);
}

void JoinEnded(VisitUnderWay* visit) {
    const ChatTimes& times = visit->client->Times();
    if (visit->marks != nullptr && times.connectedUs != 0) {
        visit->marks->connectUs.store(static_cast<int64_t>(times.connectedUs - times.connectStartUs));
    }
}

void EndVisit(VisitUnderWay* visit, int joined) {
    OperatorClient* client = visit->client;
    VisitRecord* record = visit->record;
    SettleVisit(client->LastEnd(), client->Seen(), client->Times(), record);
    record->eventId = client->LastEventId();
    record->addressKnown = client->ResolvedAddress(&record->address);
    if (visit->transcript != nullptr) SettleTranscript(*client, *record, visit->transcript);
    if (joined) {
        visit->progress->ResultKnown(*record);
        client->Disconnect();
    }
    record->elapsedMs = MonotonicMs() - visit->startedMs;
    visit->progress->Flush();
}

void VisitServer(const VisitPlan& plan, OperatorClient* client, LogWriter* logWriter, VisitRecord* record,
                 VisitMarks* marks, const std::atomic<int>* cut) {
    VisitUnderWay visit;
    BeginVisit(plan, client, logWriter, record, marks, cut, &visit);
    int joined = client->ConnectAndJoin();
    JoinEnded(&visit);
    if (joined) client->RunReceiveLoop();
    EndVisit(&visit, joined);
}

void UnfilledRecord(const VisitPlan& plan, VisitResult result, const VisitMarks* marks, VisitRecord* record) {
    BeginRecord(*plan.entry, result, record);
    record->listAsked = plan.wholeList;  // the same shape as every other record
    if (marks == nullptr) {
        record->startedUnixMs = WallClockUnixMs();
        return;
    }
    record->startedUnixMs = marks->startedUnixMs.load();
    record->connectUs = marks->connectUs.load();
    record->elapsedMs = MonotonicMs() - marks->startedMs.load();
}

void TranscribeNotBegun(Transcript* transcript) {
    transcript->Begin(nullptr);
    transcript->Settle(kResultNotVisited, "the run's time limit came before the visit could begin");
}

void TellNotBegun(VisitProgress* progress) {
    const char text[] = "Not visited: out of time\n";
    progress->Write(text, sizeof text - 1);
    progress->Flush();
}
