#include "visit/visit.h"

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/wall_clock.h"
#include "visit/endings.h"

void BeginRecord(const ServerEntry& entry, VisitResult result, VisitRecord* record) {
    *record = VisitRecord();
    record->result = result;
    record->connectUs = kNoDuration;
    record->answerUs = kNoDuration;
    // A dotted address is the address used; a name's lookup is the visit's own.
    if (result != kResultNone && IsNumericAddress(entry.host)) {
        record->addressKnown = 1;
        record->address = NetParseAddress(entry.host);
    }
}

void VisitServer(OperatorClient* client, const RunSettings& settings, const ServerEntry& entry, uint64_t endByUs,
                 VisitProgress* progress, VisitRecord* record, VisitMarks* marks) {
    uint64_t started = MonotonicMs();
    BeginRecord(entry, kResultNone, record);
    record->startedUnixMs = WallClockUnixMs();
    if (marks != nullptr) marks->startedUnixMs.store(record->startedUnixMs);
    record->listAsked = settings.readWholeList;
    client->Configure(settings.account, settings.password, entry.host, entry.port);
    client->NameServer(entry.text);
    client->SetTimeout(settings.timeoutMs);
    client->SetEndBy(endByUs);
    client->SetOutput(progress);
    client->StartVisit(record, settings.readWholeList);
    int connected = client->ConnectAndJoin();
    const ChatTimes& times = client->Times();
    if (marks != nullptr && times.connectedUs != 0) {
        marks->connectUs.store(static_cast<int64_t>(times.connectedUs - times.connectStartUs));
    }
    if (connected) client->RunReceiveLoop();
    SettleVisit(client->LastEnd(), client->Seen(), client->Times(), record);
    record->eventId = client->LastEventId();
    record->addressKnown = client->ResolvedAddress(&record->address);
    if (connected) {
        progress->ResultKnown(*record);
        client->Disconnect();
    }
    record->elapsedMs = MonotonicMs() - started;
}
