#include "scan/scan_parallel.h"

#include <stdio.h>

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/stop_signals.h"
#include "platform/thread.h"
#include "platform/wall_clock.h"
#include "scan/scan_visit.h"

namespace {

enum VisitState { kWaiting, kRunning, kDone };

// Static, one of each per server: a visit shares nothing with another.
OperatorScanClient clients[kServerCountMax];
VisitProgress* progress[kServerCountMax];
VisitRecord outcomes[kServerCountMax];
LogWriter logWriters[kServerCountMax];
VisitMarks marks[kServerCountMax];  // what a visit still running has told already
VisitRecord interrupted;            // what is said of a visit that a stop cut short

const VisitPlan* plan = nullptr;
int textInTurn = 0;  // one visit after the other, its console text written as it comes

std::mutex stateLock;
std::condition_variable changed;
// Guarded by stateLock:
VisitState states[kServerCountMax];
uint64_t startedMs[kServerCountMax];
int nextVisit = 0;
int stopSeen = 0;

// The next visit to make, or -1 when none is left or a stop was asked.
int TakeVisit() {
    std::lock_guard<std::mutex> hold(stateLock);
    if (stopSeen || nextVisit >= plan->settings->serverCount) return -1;
    int i = nextVisit++;
    states[i] = kRunning;
    startedMs[i] = MonotonicMs();
    marks[i].startedUnixMs.store(WallClockUnixMs());  // the visit's own stamp follows at once
    return i;
}

void RunVisit(int i) {
    if (textInTurn && i > 0) WriteOut("...", 3);
    VisitServer(&clients[i], *plan->settings, plan->settings->servers[i], progress[i], &outcomes[i], &marks[i]);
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

// Waits until visit i has ended or a stop came; returns its state then.
VisitState WaitForVisit(int i) {
    std::unique_lock<std::mutex> hold(stateLock);
    changed.wait(hold, [i] { return states[i] == kDone || stopSeen; });
    return states[i];
}

const VisitRecord& Interrupted(int i) {
    interrupted = VisitRecord();
    interrupted.result = kResultInterrupted;
    interrupted.startedUnixMs = marks[i].startedUnixMs.load();
    interrupted.connectUs = marks[i].connectUs.load();
    interrupted.answerUs = kNoDuration;
    interrupted.listAsked = plan->settings->readWholeList;  // the same shape as every other line
    const ServerEntry& entry = plan->settings->servers[i];
    // A dotted address is the address used; a name's lookup is the visit's own.
    if (IsNumericAddress(entry.host)) {
        interrupted.addressKnown = 1;
        interrupted.address = NetParseAddress(entry.host);
    }
    std::lock_guard<std::mutex> hold(stateLock);
    interrupted.elapsedMs = MonotonicMs() - startedMs[i];
    return interrupted;
}

void Prepare(const VisitPlan& newPlan) {
    plan = &newPlan;
    const ScanSettings& settings = *plan->settings;
    textInTurn = settings.parallel == 0 && plan->writer->ShowsConsoleText();
    nextVisit = 0;
    stopSeen = 0;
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
            deliver(i, Interrupted(i), context);
        }
    }
    // After a stop the visits still running are left to the end of the process.
    if (StopAsked()) return;
    for (int w = 0; w < started; ++w) ThreadJoin(workers[w]);
    StopSignalsRelease();
}
