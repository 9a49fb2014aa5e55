#include "serve/pool_visits.h"

#include "text/bounded_text.h"

namespace {

// The parts of settings that one visit reads, with entry as the one server;
// the other 63 entries are left untouched.
void OneServer(const RunSettings& settings, const ServerEntry& entry, int wholeList, RunSettings* one) {
    one->servers.entries[0] = entry;
    one->servers.count = 1;
    CopyText(one->password, sizeof one->password, settings.password);
    CopyText(one->account, sizeof one->account, settings.account);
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
    static RunSettings sizing;
    sizing.parallel = base->parallel > 0 ? base->parallel : kParallelMax;
    sizing.servers.count = sizing.parallel;
    pool->Start(sizing);
}

ProbeOutcome PoolVisits::Visit(const ProbeAsk& ask, VisitRecord* record) {
    // cppcheck-suppress uninitvar ; OneServer fills what the visit reads
    RunSettings one;
    OneServer(*base, *ask.entry, ask.wholeList, &one);
    VisitOrder order = {&one, ask.channel, log, ask.deadlineUs};
    return pool->RunOne(order, 0, record, ask.debug) == kOneVisited ? kProbeVisited : kProbeNoSlot;
}
