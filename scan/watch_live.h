// The live view as the watch's writer: each visit's record into the view's
// model, a frame drawn after every visit, and the keys read by the watch's
// own waits, beside its stop, never by the visit threads.
#ifndef SCAN_WATCH_LIVE_H
#define SCAN_WATCH_LIVE_H

#include <stdint.h>

#include "live/live_view.h"
#include "scan/scan_settings.h"
#include "scan/visit_record.h"
#include "scan/watch_schedule.h"

class LiveWatchWriter {
public:
    // Takes the terminal for the view. 0 after saying why on standard
    // error (Windows: no view there), and the watch then writes its lines.
    int Open(const ScanSettings& settings, const char* channel, unsigned intervalMs, int all);

    void BeginRound(uint64_t round);
    // The visit is in the view, drawn before the watch next waits.
    void EndVisit(int server, const VisitRecord& record);

    // As WaitWatchVisit, acting on keys and a resize meanwhile.
    int AwaitVisit(int server);

    // Sleeps until the next round is due on the schedule, or while paused
    // until p resumes it; 1 when a stop (a signal or q) ended the sleep.
    int SleepToNextRound(WatchSchedule* schedule);

    // Gives the terminal back; says so on standard error and returns the
    // error code when writing to it failed, else 0.
    int Close();

private:
    void Draw();
    int Wait(uint64_t deadlineMs);
    void TakeKeys();
    void Lose(int error);

    LiveView view_;
    int all_ = 0;
    int readInput_ = 0;
    int paused_ = 0;
    int stale_ = 0;  // visits in the model that are not drawn yet
    uint64_t maxTimeMs_ = 0;
    uint64_t roundEndMs_ = 0;  // the round's time limit (--max-time), monotonic; 0: none
    int lostError_ = 0;        // the terminal could not be written
};

#endif
