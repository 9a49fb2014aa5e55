// The connect as a race over the addresses a lookup gave (RFC 8305): the
// first address, the next once the last has not connected within
// kAttemptDelayMs or at once when it failed, families taking turns; the
// first to connect wins and the others are closed. A single address is a
// race of one, logged as a connect always was.
#include <stdio.h>
#include <string.h>

#include "chat/chat_client.h"
#include "platform/clock.h"
#include "text/ipv6_text.h"

namespace {

// The earlier of two times, 0 for either meaning none.
uint64_t EarlierOf(uint64_t a, uint64_t b) {
    if (a == 0) return b;
    return b == 0 || a < b ? a : b;
}

// Reorders the addresses so that the families take turns, each family's
// own in the resolver's order, the first address's family first.
// The first address not taken yet of `family` (0: of either); -1 when none is left.
int FirstUntaken(const NetAddress* found, const int* taken, int count, int family) {
    for (int i = 0; i < count; ++i) {
        if (!taken[i] && (family == 0 || found[i].family == family)) return i;
    }
    return -1;
}

void AlternateFamilies(NetAddress* found, int count) {
    NetAddress ordered[kLookupAddressesMax] = {};
    int taken[kLookupAddressesMax] = {};
    int wanted = found[0].family;
    for (int placed = 0; placed < count; ++placed) {
        int pick = FirstUntaken(found, taken, count, wanted);
        if (pick < 0) pick = FirstUntaken(found, taken, count, 0);  // the other family has run out
        if (pick < 0) return;
        taken[pick] = 1;
        ordered[placed] = found[pick];
        wanted = found[pick].family == 4 ? 6 : 4;
    }
    memcpy(found, ordered, sizeof(NetAddress) * static_cast<size_t>(count));
}

void AddressText(const NetAddress& address, char* text, size_t size) {
    FormatAddress(address.family, address.bytes, text, size);
}

// Nonzero when the socket's connect has ended, one way or the other; no wait.
int ConnectSettled(SocketHandle socket) { return NetWait(socket, kNetWritable, 1) != 0; }

}  // namespace

// An IPv4 address entry logs its connect as it always did; names and IPv6
// addresses also say which addresses were tried and which one connected.
int ChatClient::SaysAttempts() const { return !IsNumericAddress(serverAddress); }

void ChatClient::StartRace() {
    times.connectStartUs = MonotonicUs();
    times.connectedUs = 0;
    attemptCount = 0;
    attemptsPending = 0;
    lastFailure = -1;
    if (lookup.count == 0) {
        GiveUpConnecting();
        return;
    }
    AlternateFamilies(lookup.found, lookup.count);
    resolvedAddress = lookup.found[0];
    addressKnown = 1;
    step = kStepConnecting;
    StartNextAttempts();
    if (step == kStepConnecting) WaitForRace();
}

// Begins the next address's connect, and the one after at once for each
// that fails outright, until one is under way, connected, or none is left.
void ChatClient::StartNextAttempts() {
    while (step == kStepConnecting && attemptCount < lookup.count) {
        int index = attemptCount++;
        ConnectAttempt* one = &attempts[index];
        *one = ConnectAttempt();
        one->address = lookup.found[index];
        one->startUs = MonotonicUs();
        one->outcome = kAttemptPending;
        char shown[kAddressTextSize];
        AddressText(one->address, shown, sizeof shown);
        if (SaysAttempts()) WriteLog("Trying %s port %u", shown, static_cast<unsigned>(port));
        TraceStep("connect to %s port %u (attempt %d)", shown, static_cast<unsigned>(port), attempt + 1);
        one->socket = NetOpenTcpSocket(one->address.family);
        if (one->socket == kInvalidSocket) {
            unsigned errorCode = NetLastError();
            char reason[kErrorTextSize];
            NetErrorText(errorCode, reason, sizeof reason);
            WriteLog("socket() failed, error code %u: %s", errorCode, reason);
            TraceStep("no socket: error %u, %s", errorCode, reason);
            AttemptFailed(index, kAttemptNoSocket, errorCode);
            lastFailure = index;
            continue;
        }
        ++attemptsPending;
        int started = NetConnectStart(one->socket, one->address, port);
        if (started == 1) {
            WinRace(index);
        } else if (started == kNetInProgress) {
            nextAttemptUs = one->startUs + kAttemptDelayMs * uint64_t{1000};
            return;
        } else {
            AttemptFailed(index, kAttemptFailed, NetLastError());
        }
    }
    if (step == kStepConnecting && attemptsPending == 0) EndRace(kAttemptFailed);
}

void ChatClient::AttemptFailed(int index, AttemptOutcome outcome, unsigned errorCode) {
    ConnectAttempt* one = &attempts[index];
    if (one->socket != kInvalidSocket) {
        NetClose(one->socket);
        one->socket = kInvalidSocket;
        --attemptsPending;
    }
    one->outcome = outcome;
    one->error = errorCode;
    one->endUs = MonotonicUs();
    char shown[kAddressTextSize];
    AddressText(one->address, shown, sizeof shown);
    if (outcome == kAttemptLost) TraceStep("connect to %s closed: another connected first", shown);
    if (outcome != kAttemptFailed) return;
    lastFailure = index;
    // The last one's failure is the connect's, said as it always was.
    if (index + 1 < lookup.count) {
        if (SaysAttempts()) WriteLog("connect() to %s failed, error code %u", shown, errorCode);
        TraceConnectFailed(errorCode);
    }
}

// Every attempt under way is looked at, not only the one waited on: an
// earlier one may connect first.
void ChatClient::StepConnect(int) {
    for (int i = 0; i < attemptCount && step == kStepConnecting; ++i) LookAtAttempt(i);
    if (step != kStepConnecting) return;
    uint64_t now = MonotonicUs();
    if (connectDeadlineUs != 0 && now >= connectDeadlineUs) {
        EndRace(kAttemptTimedOut);
        return;
    }
    if (attemptsPending == 0 || (attemptCount < lookup.count && now >= nextAttemptUs)) StartNextAttempts();
    if (step == kStepConnecting) WaitForRace();
}

void ChatClient::LookAtAttempt(int index) {
    ConnectAttempt* one = &attempts[index];
    if (one->outcome != kAttemptPending || !ConnectSettled(one->socket)) return;
    if (NetConnectResult(one->socket)) {
        WinRace(index);
        return;
    }
    AttemptFailed(index, kAttemptFailed, NetLastError());
}

void ChatClient::WinRace(int index) {
    ConnectAttempt* won = &attempts[index];
    for (int i = 0; i < attemptCount; ++i) {
        if (i != index && attempts[i].outcome == kAttemptPending) AttemptFailed(i, kAttemptLost, 0);
    }
    won->outcome = kAttemptConnected;
    won->endUs = MonotonicUs();
    socketHandle = won->socket;
    won->socket = kInvalidSocket;
    attemptsPending = 0;
    resolvedAddress = won->address;
    char shown[kAddressTextSize];
    AddressText(won->address, shown, sizeof shown);
    if (SaysAttempts()) WriteLog("Connected to %s port %u", shown, static_cast<unsigned>(port));
    ConnectEnded(1, 0);
}

// No attempt connected: every one failed, or the connect's time ran out.
void ChatClient::EndRace(AttemptOutcome outcome) {
    for (int i = 0; i < attemptCount; ++i) {
        if (attempts[i].outcome == kAttemptPending) AttemptFailed(i, outcome, 0);
    }
    if (outcome == kAttemptTimedOut) {
        ConnectEnded(kConnectTimedOut, 0);
        return;
    }
    // A socket that could not be made has said so already.
    if (lastFailure >= 0 && attempts[lastFailure].outcome == kAttemptFailed) {
        ConnectEnded(0, attempts[lastFailure].error);
        return;
    }
    GiveUpConnecting();
}

void ChatClient::CloseAttempts() {
    for (int i = 0; i < attemptCount; ++i) {
        if (attempts[i].outcome == kAttemptPending) AttemptFailed(i, kAttemptLost, 0);
    }
}

// Waits on the newest attempt; the time wakes the race for the next address,
// for the deadline, and to look at older attempts while more than one is under way.
void ChatClient::WaitForRace() {
    int newest = attemptCount - 1;
    while (newest > 0 && attempts[newest].outcome != kAttemptPending) --newest;
    uint64_t wakeUs = connectDeadlineUs;
    if (attemptCount < lookup.count) wakeUs = EarlierOf(wakeUs, nextAttemptUs);
    if (attemptsPending > 1) wakeUs = EarlierOf(wakeUs, MonotonicUs() + kRaceLookMs * uint64_t{1000});
    WaitFor(kStepConnecting, attempts[newest].socket, kNetWritable, wakeUs);
}
