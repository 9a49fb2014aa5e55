#include "serve/slot_visits.h"

#include <stdio.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "scan/scan_visit.h"
#include "text/bounded_text.h"

namespace {

enum { kStepMinMs = 50 };  // a connect or receive loop shorter than this could not end well

// The limit of the connect and of the receive loop so that both, with the
// pause before the join between them, end by the deadline; 0 when no
// visit fits before it.
unsigned StepLimitMs(unsigned timeoutMs, uint64_t deadlineUs) {
    uint64_t now = MonotonicUs();
    uint64_t leftMs = deadlineUs > now ? (deadlineUs - now) / 1000 : 0;
    if (leftMs < kJoinPauseMs + 2 * kStepMinMs) return 0;
    uint64_t step = (leftMs - kJoinPauseMs) / 2;
    if (timeoutMs != 0 && timeoutMs < step) step = timeoutMs;
    return static_cast<unsigned>(step);
}

// The record of a visit that the deadline left no time for.
void RecordNoTime(VisitRecord* record, int wholeList) {
    *record = VisitRecord();
    record->result = kResultTimeout;
    record->wholeList = wholeList;
    record->startedUnixMs = WallClockUnixMs();
    record->connectUs = kNoDuration;
    record->answerUs = kNoDuration;
}

}  // namespace

void SlotVisits::SlotLog::WriteLine(const char* line) {
    if (sharedOpen) shared.WriteLine(line);
    if (debug != nullptr) debug->WriteLine(line);
}

void SlotVisits::Start(const ScanSettings* settings, LogSink* log, int slotCount) {
    base = settings;
    sink = log;
    count = slotCount;
    for (int i = 0; i < count; ++i) {
        ScanSettings& own = slots[i].settings;
        CopyText(own.account, sizeof own.account, base->account);
        CopyText(own.password, sizeof own.password, base->password);
        own.serverCount = 0;
        slots[i].client.SetLogOutput(&slots[i].log);
    }
}

int SlotVisits::TakeFree() {
    for (int i = 0; i < count; ++i) {
        if (slots[i].busy) continue;
        slots[i].busy = 1;
        return i;
    }
    return -1;
}

int SlotVisits::Take(uint64_t deadlineUs) {
    std::unique_lock<std::mutex> hold(lock);
    uint64_t now = MonotonicUs();
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(deadlineUs > now ? deadlineUs - now : 0);
    int taken;
    while ((taken = TakeFree()) < 0) {
        if (freed.wait_until(hold, until) == std::cv_status::timeout) return TakeFree();
    }
    return taken;
}

void SlotVisits::Give(int slot) {
    {
        std::lock_guard<std::mutex> hold(lock);
        slots[slot].busy = 0;
    }
    freed.notify_one();
}

ProbeOutcome SlotVisits::Visit(const ProbeAsk& ask, VisitRecord* record) {
    int taken = Take(ask.deadlineUs);
    if (taken < 0) return kProbeNoSlot;
    Slot& slot = slots[taken];
    slot.settings.timeoutMs = StepLimitMs(base->timeoutMs, ask.deadlineUs);
    slot.settings.readWholeList = ask.wholeList;
    if (slot.settings.timeoutMs == 0) {
        RecordNoTime(record, ask.wholeList);
    } else {
        char prefix[kServerFieldSize + 3];
        snprintf(prefix, sizeof prefix, "[%s] ", ask.entry->text);
        slot.log.sharedOpen = sink->IsOpen();
        slot.log.shared.Attach(sink, prefix);
        slot.log.debug = ask.debug;
        slot.client.SetChannel(ask.channel);
        QuietProgress progress;
        VisitServer(&slot.client, slot.settings, *ask.entry, &progress, record);
        slot.log.debug = nullptr;
    }
    Give(taken);
    return kProbeVisited;
}
