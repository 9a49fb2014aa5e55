#include "scan/scan_parallel.h"

#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/stop_signals.h"
#include "platform/thread.h"
#include "platform/wall_clock.h"
#include "scan/scan_visit.h"

namespace {

enum VisitState { kWaiting, kRunning, kDone, kNotBegun };  // kNotBegun: the time limit came first

// Static, one of each per server: a visit shares nothing with another.
OperatorScanClient clients[kServerCountMax];
VisitProgress* progress[kServerCountMax];
VisitRecord outcomes[kServerCountMax];
LogWriter logWriters[kServerCountMax];
VisitMarks marks[kServerCountMax];  // what a visit still running has told already
VisitRecord unvisited;  // what is said of a visit that a stop cut short or the time limit kept from starting

const VisitPlan* plan = nullptr;
int textInTurn = 0;  // one visit after the other, its console text written as it comes

std::mutex stateLock;
std::condition_variable changed;
// Guarded by stateLock:
VisitState states[kServerCountMax];
uint64_t startedMs[kServerCountMax];
int nextVisit = 0;
int stopSeen = 0;
uint64_t endByUs = 0;  // the scan's time limit (MonotonicUs); 0: none
int outOfTime = 0;     // the limit has passed: no visit begins any more

// Nonzero once the time limit has passed; call with stateLock held.
int OutOfTime() {
    if (!outOfTime && endByUs != 0 && MonotonicUs() >= endByUs) outOfTime = 1;
    return outOfTime;
}

// The next visit to make, or -1 when none is left, a stop was asked or the time is out.
int TakeVisit() {
    std::lock_guard<std::mutex> hold(stateLock);
    if (stopSeen || nextVisit >= plan->settings->serverCount || OutOfTime()) return -1;
    int i = nextVisit++;
    states[i] = kRunning;
    startedMs[i] = MonotonicMs();
    marks[i].startedUnixMs.store(WallClockUnixMs());  // the visit's own stamp follows at once
    return i;
}

void RunVisit(int i) {
    if (textInTurn && i > 0) WriteOut("...", 3);
    VisitServer(&clients[i], *plan->settings, plan->settings->servers[i], endByUs, progress[i], &outcomes[i],
                &marks[i]);
    if (textInTurn) FlushOut();  // what a visit printed is out before the next begins
    {
        std::lock_guard<std::mutex> hold(stateLock);
        states[i] = kDone;
    }
    changed.notify_all();
}

void Work(void*) {
    for (int i; (i = TakeVisit()) >= 0;) RunVisit(i);
}

// Runs on the thread that takes stop signals.
void OnStop(void*) {
    {
        std::lock_guard<std::mutex> hold(stateLock);
        stopSeen = 1;
    }
    changed.notify_all();
}

// Waits until visit i has ended, a stop came, or the time limit passed
// with the visit not begun (kNotBegun); returns its state then. A visit
// running at the limit ends by itself there.
VisitState WaitForVisit(int i) {
    std::unique_lock<std::mutex> hold(stateLock);
    for (;;) {
        if (states[i] == kDone || stopSeen) return states[i];
        if (states[i] == kWaiting && OutOfTime()) return states[i] = kNotBegun;
        uint64_t now = MonotonicUs();
        if (states[i] == kWaiting && endByUs != 0) {
            changed.wait_for(hold, std::chrono::microseconds(endByUs > now ? endByUs - now : 0));
        } else {
            changed.wait(hold);
        }
    }
}

// The record of visit i that no visit filled: cut short by a stop, or
// never begun before the time limit.
const VisitRecord& Unvisited(int i, VisitResult result) {
    uint64_t elapsedMs = 0;
    {
        std::lock_guard<std::mutex> hold(stateLock);
        if (states[i] == kRunning) elapsedMs = MonotonicMs() - startedMs[i];
    }
    FillUnvisited(plan->settings->servers[i], result, elapsedMs, &unvisited);
    if (result == kResultTimeout) {
        unvisited.startedUnixMs = WallClockUnixMs();
    } else {
        unvisited.startedUnixMs = marks[i].startedUnixMs.load();
        unvisited.connectUs = marks[i].connectUs.load();
    }
    unvisited.listAsked = plan->settings->readWholeList;  // the same shape as every other line
    return unvisited;
}

// In console text a visit the time limit kept from starting still has its block.
void SayNotBegun(int i) {
    if (textInTurn && i > 0) WriteOut("...", 3);
    const char text[] = "Not visited: out of time\n";
    progress[i]->Write(text, sizeof text - 1);
    if (textInTurn) FlushOut();
}

void Prepare(const VisitPlan& newPlan) {
    plan = &newPlan;
    const ScanSettings& settings = *plan->settings;
    textInTurn = settings.parallel == 0 && plan->writer->ShowsConsoleText();
    nextVisit = 0;
    stopSeen = 0;
    endByUs = settings.maxTimeMs != 0 ? MonotonicUs() + settings.maxTimeMs * uint64_t{1000} : 0;
    outOfTime = 0;
    for (int i = 0; i < settings.serverCount; ++i) {
        states[i] = kWaiting;
        marks[i].startedUnixMs.store(0);
        marks[i].connectUs.store(kNoDuration);
        progress[i] = plan->writer->BeginVisit(i);
        clients[i].SetChannel(plan->channel);
        if (plan->log->IsOpen()) {
            // Visits at once tell their lines apart by the server; in turn they need not.
            char prefix[kServerFieldSize + 3] = "";
            if (settings.parallel > 0) snprintf(prefix, sizeof prefix, "[%s] ", settings.servers[i].text);
            logWriters[i].Attach(plan->log, prefix);
            clients[i].SetLogOutput(&logWriters[i]);
        } else {
            clients[i].SetLogOutput(nullptr);
        }
    }
}

}  // namespace

void VisitAll(const VisitPlan& newPlan, DeliverVisit deliver, void* context) {
    Prepare(newPlan);
    int count = plan->settings->serverCount;
    int wanted = plan->settings->parallel > 0 ? plan->settings->parallel : 1;
    if (wanted > count) wanted = count;
    StopSignalsCatch(OnStop, nullptr);
    int workers[kParallelMax];
    int started = 0;
    while (started < wanted && (workers[started] = ThreadStart(Work, nullptr)) >= 0) ++started;
    if (started < wanted && plan->settings->parallel > 0) {
        fprintf(stderr, "opscan: could start only %d of %d visit threads\n", started, wanted);
    }
    for (int i = 0; i < count; ++i) {
        if (started == 0) {
            int here = TakeVisit();  // with no thread, each in turn on this one
            if (here >= 0) RunVisit(here);
        }
        VisitState state = WaitForVisit(i);
        if (state == kDone) {
            deliver(i, outcomes[i], context);
        } else if (state == kRunning) {
            deliver(i, Unvisited(i, kResultInterrupted), context);
        } else if (state == kNotBegun) {
            SayNotBegun(i);
            deliver(i, Unvisited(i, kResultTimeout), context);
        }
    }
    // After a stop the visits still running are left to the end of the process.
    if (StopAsked()) return;
    for (int w = 0; w < started; ++w) ThreadJoin(workers[w]);
    StopSignalsRelease();
}
