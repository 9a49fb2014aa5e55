#include "cli/watch_keys.h"

#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "platform/terminal_screen.h"

namespace {

// In the background the view looks this often whether it is back, in case
// nothing sends it a SIGCONT then.
const uint64_t kBackgroundLookMs = 500;

}  // namespace

WatchKeys::WatchKeys(LiveView* view, VisitSlots* slots)
    : view_(view), slots_(slots), readInput_(view != nullptr && view->ReadsKeys()) {}

// As a stop signal ends the watch (cli/watch_mode.cpp).
void WatchKeys::Stop() {
    StopWaitAsk();
    slots_->Stop();
}

void WatchKeys::TakeKeys() {
    for (LiveKey key = view_->NextKey(); key != kLiveNoKey; key = view_->NextKey()) {
        if (key == kLiveKeyQuit) {
            Stop();
            return;
        }
        if (key == kLiveKeyReset) view_->Model().Reset();
        if (key == kLiveKeyPause) paused_ = !paused_;
        view_->SetPaused(paused_);
        view_->MarkStale();
    }
}

void WatchKeys::Wait(uint64_t deadlineMs) {
    if (!view_->DrawIfStale()) {
        Stop();  // the terminal is gone: the watch ends, and says so at its end
        return;
    }
    int inFront = view_->InForeground();
    if (!inFront) {
        uint64_t look = MonotonicMs() + kBackgroundLookMs;
        if (look < deadlineMs) deadlineMs = look;
    }
    // A read from the background would stop the process (SIGTTIN).
    int woke = WaitForStopOrInput(deadlineMs, readInput_ && inFront);
    if (woke == kWokeByInputEnd) readInput_ = 0;
    if (woke == kWokeByInput) TakeKeys();
    if (TerminalTakeResize()) view_->Resize();
    if (TerminalTakeContinue()) view_->Continued();
}

int WatchKeys::SleepToNextRound(WatchSchedule* schedule) {
    uint64_t due = schedule->NextDue(MonotonicMs());
    for (;;) {
        int wasPaused = paused_;
        Wait(paused_ ? kNoDeadlineMs : due);
        if (StopWaitAsked()) return 1;
        // Resumed after the due time: the round the schedule gives then, as after a late round.
        if (wasPaused && !paused_ && MonotonicMs() >= due) due = schedule->NextDue(MonotonicMs());
        if (!paused_ && MonotonicMs() >= due) return 0;
    }
}
