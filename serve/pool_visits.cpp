#include "serve/pool_visits.h"

#include "text/bounded_text.h"

namespace {

// The parts of settings that one visit reads, with entry as the one server;
// the other 63 entries are left untouched.
void OneServer(const ScanSettings& settings, const ServerEntry& entry, int wholeList, ScanSettings* one) {
    one->servers[0] = entry;
    one->serverCount = 1;
    one->logPath = settings.logPath;
    one->logOrigin = settings.logOrigin;
    one->timeoutMs = settings.timeoutMs;
    one->parallel = 1;  // probes at once: the log's lines carry the server
    one->readWholeList = wholeList;
    one->maxTimeMs = 0;  // the probe's deadline stands for it
}

}  // namespace

void PoolVisits::Start() {
    // -j threads, default 64, whatever the list's length: any probe may take any of them.
    static ScanSettings sizing;
    sizing.parallel = base->parallel > 0 ? base->parallel : kParallelMax;
    sizing.serverCount = sizing.parallel;
    pool->Start(sizing);
}

ProbeOutcome PoolVisits::Visit(const ProbeAsk& ask, VisitRecord* record) {
    // cppcheck-suppress uninitvar ; OneServer fills what the visit reads
    ScanSettings one;
    OneServer(*base, *ask.entry, ask.wholeList, &one);
    CopyText(one.account, sizeof one.account, ask.guestLogon ? guestAccount : base->account);
    CopyText(one.password, sizeof one.password, ask.guestLogon ? guestPassword : base->password);
    VisitOrder order = {&one, ask.channel, log, ask.deadlineUs};
    OneVisitTerms terms = {ask.startByUs, ask.wanted};
    switch (pool->RunOne(order, 0, record, ask.debug, &terms)) {
        case kOneVisited: return kProbeVisited;
        case kOneUnwanted: return kProbeUnwanted;
        case kOneNoSlot:
        case kOneStopped: break;
    }
    return kProbeNoSlot;
}
