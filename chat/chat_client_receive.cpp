// The receive loop and the routing of event lines to their handlers.
#include "chat/chat_client.h"
#include "chat/line_framer.h"
#include "platform/clock.h"

namespace {

// How long the next wait may take: a second, or what is left before the
// deadline (0: none); 0 when the deadline has passed.
int NextWaitMs(uint64_t deadline) {
    if (deadline == 0) return kIdleWaitMs;
    uint64_t now = MonotonicMs();
    if (now >= deadline) return 0;
    return deadline - now < kIdleWaitMs ? static_cast<int>(deadline - now) : kIdleWaitMs;
}

}  // namespace

// Returns 0 when the connection ends: closed or failed by the server,
// stopped by an event, or out of time. LastEnd() tells which. Only lines
// that begin with a digit are dispatched.
int ChatClient::RunReceiveLoop() {
    lastEnd = kEndClosed;
    if (socketHandle == kInvalidSocket) return 0;
    uint64_t deadline = 0;
    if (timeLimitMs != 0) deadline = (joinedAtMs != 0 ? joinedAtMs : MonotonicMs()) + timeLimitMs;
    joinedAtMs = 0;
    LineFramer framer;
    for (;;) {
        int waitMs = NextWaitMs(deadline);
        if (waitMs == 0) {
            Print("Timed out\n");
            WriteLog("Timed out %u ms after the join", timeLimitMs);
            lastEnd = kEndTimedOut;
            return 0;
        }
        if (NetWaitReadable(socketHandle, waitMs) != 0) {
            if (framer.IsFull()) {
                WriteLog("Dropped a line longer than %d bytes", kReceiveBufferSize - 1);
                framer.DropPartialLine();
            }
            int space;
            char* into = framer.ReadSpace(&space);
            int got = NetRecv(socketHandle, into, space);
            if (got <= 0) {
                unsigned errorCode = NetLastError();
                WriteLog("recv() returned %d, error code %u", got, errorCode);
                return 0;
            }
            framer.Received(got);
            for (const char* line; (line = framer.NextLine()) != nullptr;) {
                if (IsAsciiDigit(line[0]) && !DispatchEventLine(line)) {
                    if (lastEnd == kEndClosed) lastEnd = kEndStopped;
                    return 0;
                }
            }
        }
        OnIdle();
    }
}

int ChatClient::DispatchEventLine(const char* line) {
    EventLine event;
    ParseEventLine(line, &event);
    return RouteEvent(event);
}

// Returns 0 to stop. For 1013, 1014, 1015 and 1019 the stop is decided
// before the handler runs; of the other handlers only 1001's result counts.
int ChatClient::RouteEvent(const EventLine& event) {
    const char* name = event.userName;
    uint32_t flags = event.flags;
    const char* text = event.text;
    switch (event.id) {
        case 1001: return OnEvent1001(name, flags, text);
        case 1002: OnEvent1002(name, flags, text); return 1;
        case 1003: OnEvent1003(name, flags, text); return 1;
        case 1004: OnEvent1004(name, flags, text); return 1;
        case 1005: OnEvent1005(name, flags, text); return 1;
        case 1006: OnEvent1006(name, flags, text); return 1;
        case 1007: OnEvent1007(name, flags, text); return 1;
        case 1009: OnEvent1009(name, flags, text); return 1;
        case 1010: OnEvent1010(name, flags, text); return 1;
        case 1013: OnEvent1013(name, flags, text); return 0;
        case 1014: OnEvent1014(name, flags, text); return 0;
        case 1015: OnCannotJoin(name, flags, text); return 0;
        case 1018: OnEvent1018(name, flags, text); return 1;
        case 1019: OnEvent1019(name, flags, text); return 0;
        case 1023: OnEvent1023(name, flags, text); return 1;
        case 2010: OnEvent2010(name, flags, text); return 1;
        default: break;
    }
    WriteLog("Unhandled event ID %d", static_cast<int>(event.id));
    lastEnd = kEndUnhandled;
    lastEventId = event.id;
    return 0;
}
