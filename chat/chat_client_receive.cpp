// RunReceiveLoop's steps and the routing of event lines to their handlers.
#include "chat/chat_client.h"
#include "chat/line_framer.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"

namespace {

const uint64_t kIdleWaitUs = static_cast<uint64_t>(kIdleWaitMs) * 1000u;

uint64_t Earlier(uint64_t a, uint64_t b) { return a < b ? a : b; }

}  // namespace

void ChatClient::BeginReceiveLoop() {
    lastEnd = kEndClosed;
    quietMs = 0;
    stopAsked = 0;
    if (socketHandle == kInvalidSocket) {
        step = kStepEnded;
        return;
    }
    receiveOwnDeadlineUs = 0;
    if (timeoutMs != 0) {
        receiveOwnDeadlineUs = (joinedAtUs != 0 ? joinedAtUs : MonotonicUs()) + timeoutMs * uint64_t{1000};
    }
    receiveDeadlineUs = WithinEndBy(receiveOwnDeadlineUs);
    joinedAtUs = 0;
    framer.Reset();
    NextReceiveWait();
}

// One pass: what the socket has, if it woke the step, then the idle call.
// Only lines that begin with a digit are dispatched.
void ChatClient::StepReceive(int ready) {
    if (ready != 0 && !ReceiveLines()) {
        step = kStepEnded;
        return;
    }
    OnIdle();
    NextReceiveWait();
}

// The top of each pass: a stop from outside, a cut (WatchCut), the deadline
// or the quiet time ends the loop; else it waits until the first of a
// second from now (to look for a stop), the deadline, the end of the quiet time.
void ChatClient::NextReceiveWait() {
    step = kStepEnded;  // unless a wait follows
    // Seen within one wait: a visit that a stop cuts short ends like any other.
    if (StopAsked()) {
        WriteLog("Stopped from outside");
        TraceStep("stopped from outside");
        lastEnd = kEndInterrupted;
        return;
    }
    if (cutFlag != nullptr && cutFlag->load() != 0) {
        WriteLog("Cut short: nobody waits for the visit any more");
        TraceStep("cut short: nobody waits for the visit any more");
        lastEnd = kEndInterrupted;
        return;
    }
    uint64_t now = MonotonicUs();
    if (receiveDeadlineUs != 0 && now >= receiveDeadlineUs) {
        SayTimedOut(receiveOwnDeadlineUs);
        return;
    }
    uint64_t wakeUs = now + kIdleWaitUs;
    if (receiveDeadlineUs != 0) wakeUs = Earlier(wakeUs, receiveDeadlineUs);
    if (quietMs != 0) {
        uint64_t quietEndUs = lastLineUs + static_cast<uint64_t>(quietMs) * 1000u;
        if (now >= quietEndUs) {
            WriteLog("No event line for %u ms", quietMs);
            TraceStep("no event line for %u ms: the member list is whole", quietMs);
            lastEnd = kEndQuiet;
            return;
        }
        wakeUs = Earlier(wakeUs, quietEndUs);
    }
    WaitFor(kStepReceiving, socketHandle, kNetReadable, wakeUs);
}

// The timeout's own deadline, or else the run's time limit, came first.
void ChatClient::SayTimedOut(uint64_t timeoutDeadlineUs) {
    Print("Timed out\n");
    if (timeoutDeadlineUs != 0 && timeoutDeadlineUs == WithinEndBy(timeoutDeadlineUs)) {
        WriteLog("Timed out %u ms after the join", timeoutMs);
        TraceStep("no line for %u ms after the join", timeoutMs);
    } else {
        WriteLog("Timed out at the run's time limit");
        TraceStep("timed out at the run's time limit");
    }
    lastEnd = kEndTimedOut;
}

// One read, and every whole line it completes; 0 when the connection ends.
int ChatClient::ReceiveLines() {
    int space;
    int dropped;
    char* into = framer.ReadSpace(&space, &dropped);
    if (dropped) {
        WriteLog("Dropped a line longer than %d bytes", kReceiveBufferSize - 1);
        TraceStep("dropped a line longer than %d bytes", kReceiveBufferSize - 1);
    }
    int got = NetRecv(socketHandle, into, space);
    if (got == kNetWouldBlock) return 1;  // woken with nothing to read: wait again
    if (got <= 0) {
        unsigned errorCode = NetLastError();
        WriteLog("recv() returned %d, error code %u", got, errorCode);
        if (got < 0 || joinSendFailed) lastEnd = kEndLost;
        TraceReceiveEnded(got, errorCode);
        return 0;
    }
    times.lastReadUs = MonotonicUs();
    framer.Received(got);
    for (const char* line; (line = framer.NextLine()) != nullptr;) {
        if (!IsAsciiDigit(line[0])) continue;
        lastLineUs = times.lastReadUs;
        if (trace != nullptr) trace->Received(line);
        if (!DispatchEventLine(line) || stopAsked) {
            if (lastEnd == kEndClosed) lastEnd = kEndStopped;
            return 0;
        }
    }
    return 1;
}

// A close, or a reset or receive error, in the system's words.
void ChatClient::TraceReceiveEnded(int got, unsigned errorCode) {
    if (trace == nullptr) return;
    if (got == 0) {
        TraceStep("closed by the server");
        return;
    }
    char reason[kErrorTextSize];
    NetErrorText(errorCode, reason, sizeof reason);
    TraceStep("receive failed: %s (error %u)", reason, errorCode);
}

int ChatClient::DispatchEventLine(const char* line) {
    EventLine event;
    ParseEventLine(line, &event);
    OnEventLine(event);
    return RouteEvent(event);
}

// Returns 0 to stop. Only OnEvent1001's result is looked at (the default
// stops at an operator). The others' results are ignored: for 1013, 1014,
// 1015 and 1019 the visit ends whatever the handler returns, and for the
// rest it goes on, so no override of those can end a visit.
int ChatClient::RouteEvent(const EventLine& event) {
    const char* name = event.userName;
    uint32_t flags = event.flags;
    const char* text = event.text;
    switch (event.id) {
        case kEventUser: return OnEvent1001(name, flags, text);
        case kEvent1002: OnEvent1002(name, flags, text); return 1;
        case kEvent1003: OnEvent1003(name, flags, text); return 1;
        case kEvent1004: OnEvent1004(name, flags, text); return 1;
        case kEvent1005: OnEvent1005(name, flags, text); return 1;
        case kEvent1006: OnEvent1006(name, flags, text); return 1;
        case kEventChannelEntered: OnEvent1007(name, flags, text); return 1;
        case kEvent1009: OnEvent1009(name, flags, text); return 1;
        case kEvent1010: OnEvent1010(name, flags, text); return 1;
        case kEventChannelFull: OnEvent1013(name, flags, text); return 0;
        case kEventNoSuchChannel: OnEvent1014(name, flags, text); return 0;
        case kEventChannelRestricted: OnCannotJoin(name, flags, text); return 0;
        case kEvent1018: OnEvent1018(name, flags, text); return 1;
        case kEventError: OnEvent1019(name, flags, text); return 0;
        case kEvent1023: OnEvent1023(name, flags, text); return 1;
        case kEventOwnName: OnEvent2010(name, flags, text); return 1;
        default: break;
    }
    WriteLog("Unhandled event ID %d", static_cast<int>(event.id));
    TraceStep("unhandled event %d", static_cast<int>(event.id));
    lastEnd = kEndUnhandled;
    lastEventId = event.id;
    return 0;
}
