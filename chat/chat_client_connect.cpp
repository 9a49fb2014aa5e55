// ConnectAndJoin's steps: the attempts, each a lookup, a connect and the
// logon, then the pause and the join.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "chat/chat_client.h"
#include "platform/clock.h"
#include "text/ipv6_text.h"

namespace {

// The pause before the join, cut short where the visit must end.
unsigned JoinPauseMs(uint64_t endByUs) {
    if (endByUs == 0) return kJoinPauseMs;
    uint64_t now = MonotonicUs();
    uint64_t leftMs = endByUs > now ? (endByUs - now + 999) / 1000 : 0;
    return leftMs < kJoinPauseMs ? static_cast<unsigned>(leftMs) : static_cast<unsigned>(kJoinPauseMs);
}

// Tenths of a millisecond, for the trace's own words.
unsigned TenthsMs(uint64_t us) { return static_cast<unsigned>(us / 100u); }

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
    lookupAskedUs = MonotonicUs();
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
        TraceStep("name lookup of %s timed out", serverAddress);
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
        TraceStep("cannot resolve %s", serverAddress);
        GiveUpConnecting();
        return;
    }
    TraceResolved(MonotonicUs() - lookupAskedUs);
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
            TraceStep("connect given up at the run's time limit");
        } else if (connected == kConnectTimedOut) {
            WriteLog("connect() timed out after %u ms", timeoutMs);
            TraceStep("connect timed out after %u ms", timeoutMs);
        } else {
            WriteLog("connect() failed, error code %u", errorCode);
            TraceConnectFailed(errorCode);
        }
        CloseSocket();
        GiveUpConnecting();
        return;
    }
    times.connectedUs = MonotonicUs();
    TraceStep("connected in %u.%u ms", TenthsMs(times.connectedUs - times.connectStartUs) / 10,
              TenthsMs(times.connectedUs - times.connectStartUs) % 10);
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

// The name's lookup and the addresses it gave, in the resolver's order, with what it took.
void ChatClient::TraceResolved(uint64_t tookUs) {
    if (trace == nullptr) return;
    char shown[kLookupAddressesMax * (kAddressTextSize + 2)] = "";
    size_t used = 0;
    for (int i = 0; i < lookup.count && used + kAddressTextSize + 2 < sizeof shown; ++i) {
        if (i > 0) used += static_cast<size_t>(snprintf(shown + used, sizeof shown - used, ", "));
        used += FormatAddress(lookup.found[i].family, lookup.found[i].bytes, shown + used, sizeof shown - used);
    }
    unsigned tenths = TenthsMs(tookUs);
    TraceStep("resolved %s to %s in %u.%u ms", serverAddress, shown, tenths / 10, tenths % 10);
}

// Refused, reset or unreachable, in the system's words.
void ChatClient::TraceConnectFailed(unsigned errorCode) {
    if (trace == nullptr) return;
    char reason[kErrorTextSize];
    NetErrorText(errorCode, reason, sizeof reason);
    TraceStep("connect failed: %s (error %u)", reason, errorCode);
}

// The logon's length alone: what it holds is the password.
void ChatClient::LogonSent(int sent) {
    if (sent) {
        unsigned pauseMs = JoinPauseMs(endByUs);
        TraceStep("logon sent (%d bytes)", sendLength);
        TraceStep("pause %u ms before the join", pauseMs);
        WaitFor(kStepPausing, kInvalidSocket, 0, MonotonicUs() + pauseMs * uint64_t{1000});
        return;
    }
    Print("Logon failed\n");
    WriteLog("Logon() failed.");
    TraceStep("logon could not be sent");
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
    if (trace != nullptr) TraceJoin(sent);
    times.joinSentUs = MonotonicUs();
    if (timeoutMs != 0) joinedAtUs = MonotonicUs();
    step = kStepJoined;
}

// The join as sent, without its line end.
void ChatClient::TraceJoin(int sent) {
    char line[kSendBufferSize];
    int length = sendLength;
    while (length > 0 && (sendBuffer[length - 1] == '\n' || sendBuffer[length - 1] == '\r')) --length;
    memcpy(line, sendBuffer, static_cast<size_t>(length));
    line[length] = '\0';
    if (sent) {
        TraceStep("join sent: %s", line);
    } else {
        TraceStep("join could not be sent: %s", line);
    }
}
