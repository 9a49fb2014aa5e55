// ConnectAndJoin's steps: the attempts, each a lookup, a connect and the
// logon, then the pause and the join.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "chat/chat_client.h"
#include "platform/clock.h"

namespace {

// The pause before the join, cut short where the visit must end.
unsigned JoinPauseMs(uint64_t endByUs) {
    if (endByUs == 0) return kJoinPauseMs;
    uint64_t now = MonotonicUs();
    uint64_t leftMs = endByUs > now ? (endByUs - now + 999) / 1000 : 0;
    return leftMs < kJoinPauseMs ? static_cast<unsigned>(leftMs) : static_cast<unsigned>(kJoinPauseMs);
}

}  // namespace

void ChatClient::BeginConnectAndJoin() {
    WriteLog("Attempting to connect...");
    lastEnd = kEndNone;
    lastEventId = 0;
    times = ChatTimes();
    joinSendFailed = 0;
    connectCut = 0;
    attempt = 0;
    step = kStepAttempt;
    RunAttempts();
}

// An attempt begins here rather than inside the one that failed, so that
// ten retries never nest.
void ChatClient::RunAttempts() {
    while (step == kStepAttempt) BeginAttempt();
}

void ChatClient::BeginAttempt() {
    Print("Connecting...\n");
    CloseSocket();
    AbandonLookUp();
    addressKnown = 0;
    attemptCount = 0;
    // The timeout bounds the whole connect, a name's lookup included.
    connectOwnDeadlineUs = timeoutMs != 0 ? MonotonicUs() + timeoutMs * uint64_t{1000} : 0;
    connectDeadlineUs = WithinEndBy(connectOwnDeadlineUs);
    if (LookUpAddress()) StartRace();
}

// 1 with the address in lookup.found when serverAddress is one; for a name,
// 0 with the lookup under way (its answer is a step of its own).
int ChatClient::LookUpAddress() {
    lookup.count = 0;
    lookup.slot = -1;
    NetAddress* first = &lookup.found[0];
    if (IsNumericAddress(serverAddress)) {
        memset(first, 0, sizeof *first);
        first->family = 4;
        uint32_t address = NetParseAddress(serverAddress);
        memcpy(first->bytes, &address, sizeof address);
        lookup.count = 1;
        return 1;
    }
    if (strchr(serverAddress, ':') != nullptr) {
        lookup.count = NetReadIpv6(serverAddress, first);
        return 1;
    }
    lookupBegun = NameLookupBegin(&lookup, serverAddress, family);
    StepLookUp(0);
    return 0;
}

// Waits for the answer within the connect's time; a lookup that cannot
// begin (every record in use) is tried again a moment later.
void ChatClient::StepLookUp(int) {
    if (!lookupBegun) lookupBegun = NameLookupBegin(&lookup, serverAddress, family);
    if (lookupBegun && NameLookupTake(&lookup)) {
        lookupBegun = 0;
        LookedUp();
        return;
    }
    uint64_t now = MonotonicUs();
    if (connectDeadlineUs != 0 && now >= connectDeadlineUs) {
        AbandonLookUp();
        WriteLog("Cannot resolve the host name %s: name lookup timed out", serverAddress);
        GiveUpConnecting();
        return;
    }
    if (!lookupBegun) {
        uint64_t retryUs = now + kRaceLookMs * uint64_t{1000};
        WaitFor(kStepLookingUp, kInvalidSocket, 0,
                connectDeadlineUs != 0 && connectDeadlineUs < retryUs ? connectDeadlineUs : retryUs);
        return;
    }
    WaitFor(kStepLookingUp, NameLookupHandle(lookup), kNetReadable, connectDeadlineUs);
}

void ChatClient::LookedUp() {
    if (lookup.count == 0) {
        WriteLog("Cannot resolve the host name %s", serverAddress);
        GiveUpConnecting();
        return;
    }
    StartRace();
}

void ChatClient::AbandonLookUp() {
    if (lookupBegun) NameLookupAbandon(&lookup);
    lookupBegun = 0;
}

void ChatClient::ConnectEnded(int connected, unsigned errorCode) {
    if (connected != 1) {
        connectCut = connected == kConnectTimedOut && connectDeadlineUs != connectOwnDeadlineUs;
        if (connectCut) {
            WriteLog("connect() given up at the run's time limit");
        } else if (connected == kConnectTimedOut) {
            WriteLog("connect() timed out after %u ms", timeoutMs);
        } else {
            WriteLog("connect() failed, error code %u", errorCode);
        }
        CloseSocket();
        GiveUpConnecting();
        return;
    }
    times.connectedUs = MonotonicUs();
    Print("Connected to %s\n", serverName);
    StartSend(kStepSendingLogon, CHAT_LOGON_FORMAT, kLogonLead1, kLogonLead2, accountName, password);
}

// No connection, so no further attempt: an attempt is retried only after a failed logon.
void ChatClient::GiveUpConnecting() {
    Print(connectCut ? "Timed out\n" : "Connection failed\n");
    lastEnd = connectCut ? kEndTimedOut : kEndUnreachable;
    step = kStepEnded;
}

// Formats one line into the sending buffer and sends what the socket takes.
// A line that does not fit is not sent: a cut logon or join would be wrong.
void ChatClient::StartSend(StepState sending, const char* format, ...) {
    va_list values;
    va_start(values, format);
    int length = vsnprintf(sendBuffer, sizeof sendBuffer, format, values);
    va_end(values);
    int fits = length >= 0 && length < static_cast<int>(sizeof sendBuffer);
    // A %c of 0 ends the line there, as the server would read it.
    sendLength = fits ? static_cast<int>(strlen(sendBuffer)) : 0;
    sendDone = 0;
    step = sending;
    StepSend(fits ? 1 : -1);
}

// Sends on until the line is out, or waits for room; a failed wait or send fails the line.
void ChatClient::StepSend(int ready) {
    int sent = ready < 0 ? -1 : 0;
    while (sent >= 0 && sendDone < sendLength) {
        sent = NetSend(socketHandle, sendBuffer + sendDone, sendLength - sendDone);
        if (sent == 0) {
            WaitFor(step, socketHandle, kNetWritable, 0);
            return;
        }
        if (sent > 0) sendDone += sent;
    }
    int whole = sent >= 0;
    if (step == kStepSendingLogon) {
        LogonSent(whole);
    } else {
        JoinSent(whole);
    }
}

void ChatClient::LogonSent(int sent) {
    if (sent) {
        WaitFor(kStepPausing, kInvalidSocket, 0, MonotonicUs() + JoinPauseMs(endByUs) * uint64_t{1000});
        return;
    }
    Print("Logon failed\n");
    WriteLog("Logon() failed.");
    CloseSocket();
    if (++attempt < kLogonAttempts) {
        step = kStepAttempt;
        return;
    }
    WriteLog("Unable to log on after %d tries - giving up.", kLogonAttempts);
    lastEnd = kEndLogonFailed;
    step = kStepEnded;
}

void ChatClient::StepPause() {
    if (MonotonicUs() < wait.wakeUs) return;  // woken early: the pause goes on
    StartSend(kStepSendingJoin, CHAT_JOIN_FORMAT, channelToJoin);
}

// A join that cannot be sent shows as a lost connection in the receive loop,
// which reads what the server sent before it went.
void ChatClient::JoinSent(int sent) {
    joinSendFailed = !sent;
    times.joinSentUs = MonotonicUs();
    if (timeoutMs != 0) joinedAtUs = MonotonicUs();
    step = kStepJoined;
}
