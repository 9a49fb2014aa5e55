// Settings, connection, logon and join.
#include "chat/chat_client.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/pause.h"
#include "text/bounded_text.h"

namespace {

// The pause before the join, cut short where the visit must end.
unsigned JoinPauseMs(uint64_t endByUs) {
    if (endByUs == 0) return kJoinPauseMs;
    uint64_t now = MonotonicUs();
    uint64_t leftMs = endByUs > now ? (endByUs - now + 999) / 1000 : 0;
    return leftMs < kJoinPauseMs ? static_cast<unsigned>(leftMs) : static_cast<unsigned>(kJoinPauseMs);
}

}  // namespace

ChatClient::ChatClient()
    : socketHandle(kInvalidSocket),
      port(kDefaultPort),
      timeoutMs(0),
      output(nullptr),
      lastEnd(kEndNone),
      lastEventId(0),
      resolvedAddress(0),
      addressKnown(0),
      logOutput(nullptr),
      joinedAtUs(0),
      times(),
      quietMs(0),
      lastLineUs(0),
      stopAsked(0),
      joinSendFailed(0),
      endByUs(0),
      connectCut(0),
      cutFlag(nullptr) {
    accountName[0] = '\0';
    currentName[0] = '\0';
    password[0] = '\0';
    serverAddress[0] = '\0';
    channelToJoin[0] = '\0';
    currentChannel[0] = '\0';
    serverName[0] = '\0';
}

ChatClient::~ChatClient() {}

void ChatClient::Configure(const char* name, const char* newPassword, const char* newServerAddress, uint16_t newPort) {
    CopyText(accountName, sizeof accountName, name);
    CopyText(currentName, sizeof currentName, name);
    CopyText(password, sizeof password, newPassword);
    CopyText(serverAddress, sizeof serverAddress, newServerAddress);
    CopyText(serverName, sizeof serverName, newServerAddress);
    port = newPort;
}

void ChatClient::SetChannel(const char* channel) { CopyText(channelToJoin, sizeof channelToJoin, channel); }

void ChatClient::NameServer(const char* label) { CopyText(serverName, sizeof serverName, label); }

void ChatClient::SetTimeout(unsigned milliseconds) { timeoutMs = milliseconds; }

void ChatClient::SetEndBy(uint64_t monotonicUs) { endByUs = monotonicUs; }

uint64_t ChatClient::WithinEndBy(uint64_t deadlineUs) const {
    if (endByUs == 0) return deadlineUs;
    return deadlineUs == 0 || endByUs < deadlineUs ? endByUs : deadlineUs;
}

void ChatClient::SetOutput(Output* newOutput) { output = newOutput; }

void ChatClient::SetLogOutput(ChatLogOutput* newOutput) { logOutput = newOutput; }

int ChatClient::ResolvedAddress(uint32_t* address) const {
    if (addressKnown) *address = resolvedAddress;
    return addressKnown;
}

void ChatClient::StopReading() { stopAsked = 1; }

void ChatClient::WatchCut(const std::atomic<int>* cut) { cutFlag = cut; }

void ChatClient::SetQuietTime(unsigned milliseconds) { quietMs = milliseconds; }

void ChatClient::AdoptSocket(SocketHandle socket) {
    CloseSocket();
    socketHandle = socket;
    joinSendFailed = 0;
}

void ChatClient::Print(const char* format, ...) {
    va_list values;
    va_start(values, format);
    if (output == nullptr) {
        vprintf(format, values);
    } else {
        char text[kPrintBufferSize];
        int length = vsnprintf(text, sizeof text, format, values);
        if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
        if (length > 0) output->Write(text, static_cast<size_t>(length));
    }
    va_end(values);
}

int IsNumericAddress(const char* address) { return IsDigitsAndDots(address, strlen(address)); }

void ChatClient::CloseSocket() {
    if (socketHandle == kInvalidSocket) return;
    NetClose(socketHandle);
    socketHandle = kInvalidSocket;
}

// Returns 1 once connected to serverAddress; 0 when the name cannot be
// resolved or the connection fails or times out, with no socket left open.
int ChatClient::Connect() {
    Print("Connecting...\n");
    CloseSocket();
    addressKnown = 0;
    if (IsNumericAddress(serverAddress)) {
        resolvedAddress = NetParseAddress(serverAddress);
    } else if (!NetResolveHost(serverAddress, &resolvedAddress)) {
        WriteLog("Cannot resolve the host name %s", serverAddress);
        return 0;
    }
    addressKnown = 1;
    times.connectStartUs = MonotonicUs();
    times.connectedUs = 0;
    socketHandle = NetOpenTcpSocket();
    if (socketHandle == kInvalidSocket) {
        unsigned errorCode = NetLastError();
        char reason[kErrorTextSize];
        NetErrorText(errorCode, reason, sizeof reason);
        WriteLog("socket() failed, error code %u: %s", errorCode, reason);
        return 0;
    }
    uint64_t ownDeadlineUs = timeoutMs != 0 ? MonotonicUs() + timeoutMs * uint64_t{1000} : 0;
    uint64_t deadlineUs = WithinEndBy(ownDeadlineUs);
    int connected = NetConnect(socketHandle, resolvedAddress, port, deadlineUs);
    if (connected != 1) {
        unsigned errorCode = NetLastError();
        connectCut = connected == kNetTimedOut && deadlineUs != ownDeadlineUs;
        if (connectCut) {
            WriteLog("connect() given up at the run's time limit");
        } else if (connected == kNetTimedOut) {
            WriteLog("connect() timed out after %u ms", timeoutMs);
        } else {
            WriteLog("connect() failed, error code %u", errorCode);
        }
        CloseSocket();
        return 0;
    }
    times.connectedUs = MonotonicUs();
    Print("Connected to %s\n", serverName);
    return 1;
}

// Sends one formatted line, whole or not at all. A line that does not fit
// the sending buffer is not sent: a cut logon or join would be wrong.
int ChatClient::SendLine(const char* format, ...) {
    char line[kSendBufferSize];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length < 0 || length >= static_cast<int>(sizeof line)) return 0;
    // A %c of 0 ends the line there, as the server would read it.
    return NetSendAll(socketHandle, line, static_cast<int>(strlen(line)));
}

int ChatClient::SendLogon() { return SendLine(CHAT_LOGON_FORMAT, kLogonLead1, kLogonLead2, accountName, password); }

int ChatClient::ConnectAndJoin() {
    WriteLog("Attempting to connect...");
    lastEnd = kEndNone;
    lastEventId = 0;
    times = ChatTimes();
    joinSendFailed = 0;
    connectCut = 0;
    for (int attempt = 0; attempt < kLogonAttempts; ++attempt) {
        if (!Connect()) {
            Print(connectCut ? "Timed out\n" : "Connection failed\n");
            lastEnd = connectCut ? kEndTimedOut : kEndUnreachable;
            return 0;
        }
        if (SendLogon()) {
            PauseMs(JoinPauseMs(endByUs));
            // A join that cannot be sent shows as a lost connection in the
            // receive loop, which reads what the server sent before it went.
            joinSendFailed = !SendLine(CHAT_JOIN_FORMAT, channelToJoin);
            times.joinSentUs = MonotonicUs();
            if (timeoutMs != 0) joinedAtUs = MonotonicUs();
            return 1;
        }
        Print("Logon failed\n");
        WriteLog("Logon() failed.");
        CloseSocket();
    }
    WriteLog("Unable to log on after %d tries - giving up.", kLogonAttempts);
    lastEnd = kEndLogonFailed;
    return 0;
}

// Returns 0 when no log output is given (nothing is formatted), else 1.
// Lines longer than the buffer are cut.
int ChatClient::WriteLog(const char* format, ...) {
    if (logOutput == nullptr) return 0;
    char line[kLogBufferSize];
    va_list values;
    va_start(values, format);
    vsnprintf(line, sizeof line, format, values);
    va_end(values);
    logOutput->WriteLine(line);
    return 1;
}

void ChatClient::Disconnect() {
    Print("Disconnecting...\n\n");
    CloseSocket();
}
