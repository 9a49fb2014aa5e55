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
        DWORD waitMs = static_cast<DWORD>(left < kLongestWaitMs ? left : kLongestWaitMs);
        if (WaitForSingleObject(stopEvent, waitMs) == WAIT_OBJECT_0) return 1;
    }
}
