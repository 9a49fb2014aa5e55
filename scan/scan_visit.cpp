/*
 * Carries one visit from connect to disconnect, and makes up the record for a visit that has none
 * of its own. VisitServer resets the record, lets the client run, then settles the result from
 * what the client saw. Marks are stored along the way, because another thread may not read the
 * record while the visit still writes it.
 */
#include "scan/scan_visit.h"

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "scan/visit_endings.h"

void VisitServer(OperatorScanClient* client, const ScanSettings& settings, const ServerEntry& entry, uint64_t endByUs,
                 VisitProgress* progress, VisitRecord* record, VisitMarks* marks) {
    uint64_t started = MonotonicMs();
    *record = VisitRecord();
    record->startedUnixMs = WallClockUnixMs();
    if (marks != nullptr) marks->startedUnixMs.store(record->startedUnixMs);
    record->connectUs = kNoDuration;
    record->answerUs = kNoDuration;
    record->listAsked = settings.readWholeList;
    client->Configure(settings.account, settings.password, entry.host, entry.port);
    client->NameServer(entry.text);
    client->SetTimeout(settings.timeoutMs);
    client->SetEndBy(endByUs);
    client->SetOutput(progress);
    client->StartVisit(record, settings.readWholeList);
    int connected = client->ConnectAndJoin();
    const ChatTimes& times = client->Times();
    // Stored before the receive loop, which may run long. A connectedUs of 0 means no connect was
    // made; a start of 5000 and an end of 17000 store 12000.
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
    // Taken last, so the time includes the disconnect.
    record->elapsedMs = MonotonicMs() - started;
}

void FillUnvisited(const ServerEntry& entry, VisitResult result, uint64_t elapsedMs, VisitRecord* record) {
    *record = VisitRecord();
    record->result = result;
    record->connectUs = kNoDuration;
    record->answerUs = kNoDuration;
    // A host name is not looked up here, so addressKnown keeps the 0 from the reset.
    if (IsNumericAddress(entry.host)) {
        record->addressKnown = 1;
        record->address = NetParseAddress(entry.host);
    }
    record->elapsedMs = elapsedMs;
}
