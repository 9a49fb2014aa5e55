#include "scan/watch_visits.h"

#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/wall_clock.h"
#include "scan/scan_visit.h"
#include "scan/visit_writer.h"

namespace {

const ScanSettings* watched = nullptr;
OperatorScanClient clients[kServerCountMax];
VisitRecord records[kServerCountMax];
LogWriter logWriters[kServerCountMax];
QuietProgress quiet;  // a watch writes its own lines, never the console text
int workers = 0;

std::mutex lock;
std::condition_variable workToDo;   // a round started
std::condition_variable visitDone;  // a visit ended, or a stop was asked
int nextVisit = kServerCountMax;    // guarded by lock, like the two below
int done[kServerCountMax];
int stopping = 0;
uint64_t endByUs = 0;  // this round's time limit (MonotonicUs); 0: none
int outOfTime = 0;     // the round's limit has passed: no visit of it begins any more

// Nonzero once the round's limit has passed; call with lock held.
int OutOfTime() {
    if (!outOfTime && endByUs != 0 && MonotonicUs() >= endByUs) outOfTime = 1;
    return outOfTime;
}

// Visits of this round left to begin; call with lock held.
int VisitsLeft() { return !stopping && nextVisit < watched->serverCount && !OutOfTime(); }

// The next visit of this round, or -1 when none is left, a stop was asked or the time is out.
int TakeVisit() {
    std::lock_guard<std::mutex> hold(lock);
    return VisitsLeft() ? nextVisit++ : -1;
}

void RunVisit(int i) {
    VisitServer(&clients[i], *watched, watched->servers[i], endByUs, &quiet, &records[i]);
    {
        std::lock_guard<std::mutex> hold(lock);
        done[i] = 1;
    }
    visitDone.notify_all();
}

void Work(void*) {
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> hold(lock);
            workToDo.wait(hold, [] { return !stopping && !outOfTime && nextVisit < watched->serverCount; });
            if (!VisitsLeft()) continue;  // the round's limit passed while this thread slept
            i = nextVisit++;
        }
        RunVisit(i);
    }
}

}  // namespace

void StartWatchVisits(const ScanSettings& settings, const char* channel, LogSink* log) {
    watched = &settings;
    int count = settings.serverCount;
    for (int i = 0; i < count; ++i) {
        clients[i].SetChannel(channel);
        if (!log->IsOpen()) continue;
        // Visits at once tell their lines apart by the server; in turn they need not.
        char prefix[kServerFieldSize + 3] = "";
        if (settings.parallel > 0) snprintf(prefix, sizeof prefix, "[%s] ", settings.servers[i].text);
        logWriters[i].Attach(log, prefix);
        clients[i].SetLogOutput(&logWriters[i]);
    }
    int wanted = settings.parallel > 0 ? settings.parallel : 1;
    if (wanted > count) wanted = count;
    // Never joined: at the end the process exits under them, closing what they hold.
    while (workers < wanted && ThreadStart(Work, nullptr) >= 0) ++workers;
    if (workers < wanted && settings.parallel > 0) {
        fprintf(stderr, "opscan: could start only %d of %d visit threads\n", workers, wanted);
    }
}

void WakeWatchVisits() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = 1;
    }
    visitDone.notify_all();
}

void StartWatchRound() {
    {
        std::lock_guard<std::mutex> hold(lock);
        for (int i = 0; i < watched->serverCount; ++i) done[i] = 0;
        nextVisit = 0;
        endByUs = watched->maxTimeMs != 0 ? MonotonicUs() + watched->maxTimeMs * uint64_t{1000} : 0;
        outOfTime = 0;
    }
    workToDo.notify_all();
}

// A visit of this round that the time limit kept from starting; call with lock held.
void EndNotBegun(int i) {
    FillUnvisited(watched->servers[i], kResultTimeout, 0, &records[i]);
    records[i].startedUnixMs = WallClockUnixMs();
    records[i].listAsked = watched->readWholeList;  // the same shape as every other line
    done[i] = 1;
}

int WaitWatchVisit(int i) {
    if (workers == 0) {
        int here = TakeVisit();  // with no thread, each in turn on this one
        if (here >= 0) RunVisit(here);
    }
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        if (done[i] != 0 || stopping) return done[i];
        // Visits begin in list order: one at or past nextVisit has not begun.
        if (i >= nextVisit && OutOfTime()) {
            EndNotBegun(i);
            return 1;
        }
        uint64_t now = MonotonicUs();
        if (i >= nextVisit && endByUs != 0) {
            visitDone.wait_for(hold, std::chrono::microseconds(endByUs > now ? endByUs - now : 0));
        } else {
            visitDone.wait(hold);
        }
    }
}

int WatchVisitEnded(int i) {
    std::lock_guard<std::mutex> hold(lock);
    return done[i];
}

const VisitRecord& WatchVisitRecord(int i) { return records[i]; }

const VisitRecord* WatchVisitRecords() { return records; }
