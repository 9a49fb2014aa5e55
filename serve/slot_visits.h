// The probe seam over the scan's visit: a fixed set of visit slots, each
// with its client, taken by the asking thread for the length of a visit.
// To be replaced by the visit pool's single-visit call.
#ifndef SERVE_SLOT_VISITS_H
#define SERVE_SLOT_VISITS_H

#include <condition_variable>
#include <mutex>

#include "scan/log_sink.h"
#include "scan/operator_scan_client.h"
#include "scan/scan_settings.h"
#include "serve/probe_visits.h"

class SlotVisits : public ProbeVisits {
public:
    // slots: visits at once (1 to kParallelMax). The settings give the
    // logon and -t; the log is the shared one (-l), open or not. Both
    // must outlive the visits.
    void Start(const ScanSettings* settings, LogSink* log, int slotCount);
    ProbeOutcome Visit(const ProbeAsk& ask, VisitRecord* record) override;

private:
    // A visit's log lines to the shared log, and to the probe's debug text when asked.
    class SlotLog : public ChatLogOutput {
    public:
        void WriteLine(const char* line) override;
        LogWriter shared;
        int sharedOpen = 0;
        ChatLogOutput* debug = nullptr;
    };
    struct Slot {
        OperatorScanClient client;
        SlotLog log;
        ScanSettings settings;  // the logon, and this visit's limits
        int busy = 0;
    };

    // A free slot, marked busy, or -1: TakeFree with the lock held,
    // Take waiting until the deadline.
    int TakeFree();
    int Take(uint64_t deadlineUs);
    void Give(int slot);

    const ScanSettings* base = nullptr;
    LogSink* sink = nullptr;
    int count = 0;
    // cppcheck-suppress uninitMemberVarPrivate ; Start fills what a visit reads, nothing more (64 lists untouched)
    Slot slots[kParallelMax];
    std::mutex lock;
    std::condition_variable freed;
};

#endif
