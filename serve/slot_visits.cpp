/*
 * Runs visits to servers on a fixed set of slots, so that at most count of them go on at once.
 * Start must come first; after it, Visit takes a slot, or gives up with kProbeNoSlot at the ask's
 * deadline, runs VisitServer on the asking thread and gives the slot back. The lock covers the
 * busy marks alone: the rest of a slot belongs to the thread that took it.
 */
#include "serve/slot_visits.h"

#include <stdio.h>

#include <chrono>

#include "platform/clock.h"
#include "scan/scan_visit.h"
#include "text/bounded_text.h"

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
    // A deadline already past waits zero; the plain unsigned difference would wrap round to a huge
    // wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(deadlineUs > now ? deadlineUs - now : 0);
    int taken;
    while ((taken = TakeFree()) < 0) {
        // A slot may be freed just as the wait times out, so one last look is taken.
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
    slot.settings.timeoutMs = base->timeoutMs;
    slot.settings.readWholeList = ask.wholeList;
    char prefix[kServerFieldSize + 3];
    snprintf(prefix, sizeof prefix, "[%s] ", ask.entry->text);
    slot.log.sharedOpen = sink->IsOpen();
    slot.log.shared.Attach(sink, prefix);
    slot.log.debug = ask.debug;
    slot.client.SetChannel(ask.channel);
    QuietProgress progress;
    VisitServer(&slot.client, slot.settings, *ask.entry, ask.deadlineUs, &progress, record);
    // The asker's debug output is dropped while the slot is still held: after Give, another visit
    // may have set its own.
    slot.log.debug = nullptr;
    Give(taken);
    return kProbeVisited;
}
