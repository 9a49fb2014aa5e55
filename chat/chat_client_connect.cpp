// ConnectAndJoin's steps: the attempts, each a lookup, a connect and the
// logon, then the pause and the join.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "chat/chat_client.h"
#include "platform/clock.h"

namespace {

const int kConnectTimedOut = -1;  // beside NetConnectStart's results: the deadline came first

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
    addressKnown = 0;
    if (!LookUpAddress()) {
        GiveUpConnecting();
        return;
    }
    addressKnown = 1;
    StartConnect();
}

// The address to connect to, at once: a name's lookup blocks here. A lookup
// that does not block would make this a step of its own, fed its answer.
int ChatClient::LookUpAddress() {
    if (IsNumericAddress(serverAddress)) {
        resolvedAddress = NetParseAddress(serverAddress);
        return 1;
    }
    uint64_t askedUs = MonotonicUs();
    if (NetResolveHost(serverAddress, &resolvedAddress)) {
        TraceResolved(MonotonicUs() - askedUs);
        return 1;
    }
    WriteLog("Cannot resolve the host name %s", serverAddress);
    TraceStep("cannot resolve %s", serverAddress);
    return 0;
}

void ChatClient::StartConnect() {
    times.connectStartUs = MonotonicUs();
    times.connectedUs = 0;
    if (trace != nullptr) {
        char shown[kDottedAddressSize];
        FormatDottedAddress(resolvedAddress, shown, sizeof shown);
        TraceStep("connect to %s port %u (attempt %d)", shown, static_cast<unsigned>(port), attempt + 1);
    }
    socketHandle = NetOpenTcpSocket();
    if (socketHandle == kInvalidSocket) {
        unsigned errorCode = NetLastError();
        char reason[kErrorTextSize];
        NetErrorText(errorCode, reason, sizeof reason);
        WriteLog("socket() failed, error code %u: %s", errorCode, reason);
        TraceStep("no socket: error %u, %s", errorCode, reason);
        GiveUpConnecting();
        return;
    }
    // The deadline bounds the connect, so that an address that drops packets
    // ends there instead of after the kernel's minutes of retries.
    connectOwnDeadlineUs = timeoutMs != 0 ? MonotonicUs() + timeoutMs * uint64_t{1000} : 0;
    connectDeadlineUs = WithinEndBy(connectOwnDeadlineUs);
    int started = NetConnectStart(socketHandle, resolvedAddress, port);
    if (started == kNetInProgress) {
        WaitFor(kStepConnecting, socketHandle, kNetWritable, connectDeadlineUs);
        return;
    }
    ConnectEnded(started);
}

void ChatClient::StepConnect(int ready) {
    if (ready != 0) {
        ConnectEnded(ready > 0 ? NetConnectResult(socketHandle) : 0);
    } else if (connectDeadlineUs != 0 && MonotonicUs() >= connectDeadlineUs) {
        ConnectEnded(kConnectTimedOut);
    }
}

void ChatClient::ConnectEnded(int connected) {
    if (connected != 1) {
        unsigned errorCode = NetLastError();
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

// The name's lookup and the address it gave, with what it took.
void ChatClient::TraceResolved(uint64_t tookUs) {
    if (trace == nullptr) return;
    char shown[kDottedAddressSize];
    FormatDottedAddress(resolvedAddress, shown, sizeof shown);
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
