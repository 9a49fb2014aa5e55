#include "scan/scan_visit.h"

#include "platform/clock.h"

namespace {

VisitResult FromEnd(ChatEnd end) {
    switch (end) {
        case kEndUnreachable: return kResultUnreachable;
        case kEndLogonFailed: return kResultLogonFailed;
        case kEndUnhandled: return kResultUnhandledEvent;
        case kEndTimedOut: return kResultTimeout;
        case kEndInterrupted: return kResultInterrupted;
        default: return kResultNoOperator;
    }
}

}  // namespace

void VisitServer(OperatorScanClient* client, const ScanSettings& settings, const ServerEntry& entry,
                 VisitRecord* outcome) {
    uint64_t started = MonotonicMs();
    client->Configure(settings.account, settings.password, entry.host, entry.port);
    client->NameServer(entry.text);
    client->SetTimeLimit(settings.timeLimitMs);
    *outcome = VisitRecord();
    outcome->connectUs = kNoDuration;
    outcome->answerUs = kNoDuration;
    OperatorSeen& first = outcome->operators[0];
    client->TakeReport(first.user, sizeof first.user, &first.flags);  // none left from an earlier visit
    if (client->ConnectAndJoin()) {
        client->RunReceiveLoop();
        client->Disconnect();
    }
    outcome->result = client->TakeReport(first.user, sizeof first.user, &first.flags);
    outcome->operatorCount = outcome->result == kResultOperator ? 1 : 0;
    if (outcome->result == kResultNone) outcome->result = FromEnd(client->LastEnd());
    outcome->eventId = client->LastEventId();
    outcome->addressKnown = client->ResolvedAddress(&outcome->address);
    outcome->elapsedMs = MonotonicMs() - started;
}
