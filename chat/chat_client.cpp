// Settings, console text and log lines, the steps' bookkeeping, and the
// blocking calls that drive the steps with one wait at a time.
#include "chat/chat_client.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/pause.h"
#include "text/bounded_text.h"

ChatClient::ChatClient()
    : socketHandle(kInvalidSocket),
      port(kDefaultPort),
      timeoutMs(0),
      output(nullptr),
      lastEnd(kEndNone),
      lastEventId(0),
      resolvedAddress(),
      addressKnown(0),
      family(0),
      logOutput(nullptr),
      trace(nullptr),
      joinedAtUs(0),
      times(),
      quietMs(0),
      lastLineUs(0),
      stopAsked(0),
      joinSendFailed(0),
      endByUs(0),
      connectCut(0),
      cutFlag(nullptr),
      step(kStepNone),
      wait(),
      attempt(0),
      lookup(),
      lookupBegun(0),
      lookupAskedUs(0),
      attempts(),
      attemptCount(0),
      attemptsPending(0),
      lastFailure(-1),
      nextAttemptUs(0),
      connectOwnDeadlineUs(0),
      connectDeadlineUs(0),
      receiveOwnDeadlineUs(0),
      receiveDeadlineUs(0),
      sendLength(0),
      sendDone(0) {
    sendBuffer[0] = '\0';
    accountName[0] = '\0';
    currentName[0] = '\0';
    password[0] = '\0';
    serverAddress[0] = '\0';
    channelToJoin[0] = '\0';
    currentChannel[0] = '\0';
    serverName[0] = '\0';
}

ChatClient::~ChatClient() { AbandonLookUp(); }

// serverName starts out as the address, so a label given with NameServer must be set after this
// call or it is overwritten.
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

// Returns the earlier of the two deadlines, where 0 on either side means no limit. With endByUs at
// 5000000, a deadline of 7000000 or of 0 gives 5000000; with endByUs at 0 the deadline comes back
// unchanged.
uint64_t ChatClient::WithinEndBy(uint64_t deadlineUs) const {
    if (endByUs == 0) return deadlineUs;
    return deadlineUs == 0 || endByUs < deadlineUs ? endByUs : deadlineUs;
}

void ChatClient::SetOutput(Output* newOutput) { output = newOutput; }

void ChatClient::SetLogOutput(ChatLogOutput* newOutput) { logOutput = newOutput; }

void ChatClient::SetFamily(int newFamily) { family = newFamily; }

void ChatClient::SetTrace(ChatTrace* newTrace) { trace = newTrace; }

int ChatClient::ResolvedAddress(NetAddress* address) const {
    if (addressKnown) *address = resolvedAddress;
    return addressKnown;
}

const ConnectAttempt* ChatClient::Attempts(int* count) const {
    *count = attemptCount;
    return attempts;
}

// Only sets a flag; the socket stays open.
void ChatClient::StopReading() { stopAsked = 1; }

void ChatClient::WatchCut(const std::atomic<int>* cut) { cutFlag = cut; }

void ChatClient::SetQuietTime(unsigned milliseconds) { quietMs = milliseconds; }

// The client takes the socket over and closes it later through CloseSocket, after first closing
// the one it held. Passing kInvalidSocket therefore just drops the current connection.
void ChatClient::AdoptSocket(SocketHandle socket) {
    CloseSocket();
    socketHandle = socket;
    joinSendFailed = 0;
}

// Goes to standard output when no Output is set, otherwise through a fixed buffer to it.
void ChatClient::Print(const char* format, ...) {
    va_list values;
    va_start(values, format);
    if (output == nullptr) {
        vprintf(format, values);
    } else {
        char text[kPrintBufferSize];
        int length = vsnprintf(text, sizeof text, format, values);
        // vsnprintf returns the length the full text would have had, so a cut text must be clamped
        // to what the buffer really holds.
        if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
        if (length > 0) output->Write(text, static_cast<size_t>(length));
    }
    va_end(values);
}

int IsNumericAddress(const char* address) { return IsDigitsAndDots(address, strlen(address)); }

// Resetting the handle makes repeated calls harmless, which Connect, AdoptSocket and Disconnect
// rely on.
void ChatClient::CloseSocket() {
    if (socketHandle == kInvalidSocket) return;
    NetClose(socketHandle);
    socketHandle = kInvalidSocket;
}

// A line that does not fit the sending buffer is not sent: a cut line would be wrong.
int ChatClient::SendLine(const char* format, ...) {
    char line[kSendBufferSize];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(line, sizeof line, format, values);
    va_end(values);
    // A length equal to the buffer size also means a cut text, because the NUL needs a byte.
    if (length < 0 || length >= static_cast<int>(sizeof line)) return 0;
    // A %c of 0 ends the line there, as the server would read it.
    return NetSendAll(socketHandle, line, static_cast<int>(strlen(line)));
}

int ChatClient::ConnectAndJoin() {
    BeginConnectAndJoin();
    RunSteps();
    return Joined();
}

// Returns 0 when the connection ends: closed or failed by the server,
// stopped by an event, quiet for the quiet time, out of time, or stopped from
// outside. LastEnd() tells which.
int ChatClient::RunReceiveLoop() {
    BeginReceiveLoop();
    RunSteps();
    return 0;
}

// The blocking calls' one wait: for the socket, or the time alone (a pause
// that a signal does not shorten).
void ChatClient::RunSteps() {
    for (const ChatWait* next; (next = NextWait()) != nullptr;) {
        if (next->socket != kInvalidSocket) {
            Step(NetWait(next->socket, next->events, next->wakeUs));
            continue;
        }
        uint64_t now = MonotonicUs();
        if (next->wakeUs > now) PauseMs(static_cast<unsigned>((next->wakeUs - now + 999) / 1000));
        Step(0);
    }
}

void ChatClient::Step(int ready) {
    switch (step) {
        case kStepLookingUp: StepLookUp(ready); break;
        case kStepConnecting: StepConnect(ready); break;
        case kStepSendingLogon:
        case kStepSendingJoin: StepSend(ready); break;
        case kStepPausing: StepPause(); break;
        case kStepReceiving: StepReceive(ready); break;
        default: return;
    }
    RunAttempts();
}

const ChatWait* ChatClient::NextWait() const {
    switch (step) {
        case kStepLookingUp:
        case kStepConnecting:
        case kStepSendingLogon:
        case kStepPausing:
        case kStepSendingJoin:
        case kStepReceiving: return &wait;
        default: return nullptr;
    }
}

void ChatClient::WaitFor(StepState next, SocketHandle socket, int events, uint64_t wakeUs) {
    step = next;
    wait.socket = socket;
    wait.events = events;
    wait.wakeUs = wakeUs;
}

// Returns 0 when no log output is given (nothing is formatted), else 1.
// Lines longer than the buffer are cut.
int ChatClient::WriteLog(const char* format, ...) {
    // Leaving before the format step means log calls cost little when nobody listens.
    if (logOutput == nullptr) return 0;
    char line[kLogBufferSize];
    va_list values;
    va_start(values, format);
    vsnprintf(line, sizeof line, format, values);
    va_end(values);
    logOutput->WriteLine(line);
    return 1;
}

void ChatClient::TraceStep(const char* format, ...) {
    if (trace == nullptr) return;
    char text[kLogBufferSize];
    va_list values;
    va_start(values, format);
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    trace->Step(text);
}

// Whatever steps were under way end here too.
void ChatClient::Disconnect() {
    Print("Disconnecting...\n\n");
    AbandonLookUp();
    CloseAttempts();
    CloseSocket();
    step = kStepNone;
}
