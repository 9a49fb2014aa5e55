#include "scan/watch_live.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "platform/terminal_screen.h"
#include "platform/wall_clock.h"
#include "scan/watch_lines.h"
#include "scan/watch_visits.h"

namespace {

char detail[kDetailSize];

LiveKind KindOf(VisitResult result) {
    switch (result) {
        case kResultOperator: return kLiveOperator;
        case kResultNoOperator: return kLiveNoOperator;
        case kResultUnreachable:
        case kResultConnectionLost: return kLiveUnreachable;
        case kResultTimeout: return kLiveTimeout;
        default: return kLiveChannelProblem;  // the server answered, but no channel to read
    }
}

}  // namespace

int LiveWatchWriter::Open(const ScanSettings& settings, const char* channel, unsigned intervalMs, int all) {
    all_ = all;
    maxTimeMs_ = settings.maxTimeMs;
    char why[256];
    if (!StopWaitOpenNudges()) {
        fprintf(stderr, "opscan: --live: cannot wait for keys: %s\n", strerror(errno));
        return 0;
    }
    if (!view_.Open(channel, intervalMs, settings.serverCount, why, sizeof why)) {
        fprintf(stderr, "opscan: %s\n", why);
        return 0;
    }
    for (int i = 0; i < settings.serverCount; ++i) view_.Model().SetName(i, settings.servers[i].text);
    readInput_ = TerminalIsStandardInput();
    Draw();
    return 1;
}

void LiveWatchWriter::BeginRound(uint64_t round) {
    // Just after the round's visits were started, which set its time limit a little earlier.
    roundEndMs_ = maxTimeMs_ != 0 ? MonotonicMs() + maxTimeMs_ + 1 : 0;
    view_.BeginRound(round, WallClockUnixMs());
    Draw();
}

void LiveWatchWriter::EndVisit(int server, const VisitRecord& record) {
    FormatResultText(detail, sizeof detail, record, all_);
    LiveVisit visit = {KindOf(record.result), record.result != kResultUnreachable, record.answerUs, detail};
    view_.Model().Add(server, visit);
    stale_ = 1;  // drawn before the next wait: visits that end together make one frame
}

void LiveWatchWriter::Draw() {
    stale_ = 0;
    if (!view_.Draw()) Lose(errno);
}

// The terminal is gone: the watch ends, as a stop ends it.
void LiveWatchWriter::Lose(int error) {
    if (lostError_ != 0) return;
    lostError_ = error != 0 ? error : EIO;
    StopWaitAsk();
    WakeWatchVisits();
}

void LiveWatchWriter::TakeKeys() {
    for (LiveKey key = view_.NextKey(); key != kLiveNoKey; key = view_.NextKey()) {
        if (key == kLiveKeyQuit) {
            StopWaitAsk();  // as a stop signal does
            WakeWatchVisits();
            return;
        }
        if (key == kLiveKeyReset) view_.Model().Reset();
        if (key == kLiveKeyPause) paused_ = !paused_;
        view_.SetPaused(paused_);
        Draw();
    }
}

int LiveWatchWriter::Wait(uint64_t deadlineMs) {
    if (stale_) Draw();
    int woke = WaitForStopOrInput(deadlineMs, readInput_);
    if (woke == kWokeByInputEnd) readInput_ = 0;
    if (woke == kWokeByInput) TakeKeys();
    if (TerminalTakeResize()) view_.Resize();
    return woke;
}

int LiveWatchWriter::AwaitVisit(int server) {
    if (WatchVisitThreads() == 0) {  // it runs here and now, after the frame so far
        if (stale_) Draw();
        return WaitWatchVisit(server);
    }
    while (!WatchVisitEnded(server)) {
        if (StopWaitAsked()) return 0;
        // Past the round's time limit a visit not begun is ended there, and one running ends soon.
        if (roundEndMs_ != 0 && MonotonicMs() >= roundEndMs_) return WaitWatchVisit(server);
        Wait(roundEndMs_ != 0 ? roundEndMs_ : kNoDeadlineMs);  // a visit's end nudges it
    }
    return 1;
}

int LiveWatchWriter::SleepToNextRound(WatchSchedule* schedule) {
    uint64_t due = schedule->NextDue(MonotonicMs());
    for (;;) {
        int wasPaused = paused_;
        int woke = Wait(paused_ ? kNoDeadlineMs : due);
        if (woke == kWokeByStop) return 1;
        // Resumed after the due time: the round the schedule gives then, as after a late round.
        if (wasPaused && !paused_ && MonotonicMs() >= due) due = schedule->NextDue(MonotonicMs());
        if (!paused_ && MonotonicMs() >= due) return 0;
    }
}

int LiveWatchWriter::Close() {
    view_.Close();
    if (lostError_ != 0) fprintf(stderr, "opscan: write error on the terminal: %s\n", strerror(lostError_));
    return lostError_;
}
