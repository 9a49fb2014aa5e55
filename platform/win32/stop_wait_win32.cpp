#include <windows.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/stop_wait.h"

namespace {

// Manual reset: once set, every wait after a stop returns at once.
HANDLE stopEvent = nullptr;
std::atomic<int> asked(0);  // set on the console event's thread, read by every other

}  // namespace

int StopWaitOpen() {
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return stopEvent != nullptr ? 1 : 0;
}

void StopWaitAsk() {
    // Only the first request finds 0 and sets the event.
    if (asked.exchange(1) == 0) SetEvent(stopEvent);
}

int StopWaitAsked() { return asked.load() != 0; }

int SleepUntilMs(uint64_t deadlineMs) {
    const uint64_t kLongestWaitMs = 0x7FFFFFFE;  // below INFINITE
    for (;;) {
        if (asked) return 1;
        uint64_t now = MonotonicMs();
        if (now >= deadlineMs) return 0;
        uint64_t left = deadlineMs - now;
        // Capped before the cast, which would drop the high bits; a longer sleep takes several
        // rounds.
        DWORD waitMs = static_cast<DWORD>(left < kLongestWaitMs ? left : kLongestWaitMs);
        if (WaitForSingleObject(stopEvent, waitMs) == WAIT_OBJECT_0) return 1;
    }
}

namespace {

HANDLE nudgeEvent = nullptr;  // auto reset: a wait takes the nudges so far

}  // namespace

int StopWaitOpenNudges() {
    nudgeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return nudgeEvent != nullptr ? 1 : 0;
}

void StopWaitNudge() {
    if (nudgeEvent != nullptr) SetEvent(nudgeEvent);
}

int WaitForStopOrInput(uint64_t deadlineMs, int) {
    const uint64_t kLongestWaitMs = 0x7FFFFFFE;  // below INFINITE
    HANDLE events[2] = {stopEvent, nudgeEvent};
    DWORD count = nudgeEvent != nullptr ? 2 : 1;
    for (;;) {
        if (asked) return kWokeByStop;
        uint64_t now = MonotonicMs();
        if (deadlineMs != kNoDeadlineMs && now >= deadlineMs) return kWokeAtDeadline;
        uint64_t left = deadlineMs == kNoDeadlineMs ? kLongestWaitMs : deadlineMs - now;
        DWORD waitMs = static_cast<DWORD>(left < kLongestWaitMs ? left : kLongestWaitMs);
        DWORD woken = WaitForMultipleObjects(count, events, FALSE, waitMs);
        // With both events set the lower index is returned, so a stop wins over a nudge.
        if (woken == WAIT_OBJECT_0) return kWokeByStop;
        if (woken == WAIT_OBJECT_0 + 1) return kWokeByNudge;
    }
}

void StopWaitInputFrom(int) {}
