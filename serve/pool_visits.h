// The probe seam over the visit pool: each probe one visit of the pool's
// single-visit call, by the probe's deadline.
#ifndef SERVE_POOL_VISITS_H
#define SERVE_POOL_VISITS_H

#include "serve/probe_visits.h"
#include "visit/log_sink.h"
#include "visit/pool.h"
#include "visit/settings.h"

class PoolVisits : public ProbeVisits {
public:
    // The settings give the logon, -t and -j; the log is the shared one
    // (-l), open or not; guest: the built-in account and its password. All
    // must outlive the visits.
    PoolVisits(VisitPool* pool, const ScanSettings* settings, LogSink* log, const char* const guest[2])
        : pool(pool), base(settings), log(log), guestAccount(guest[0]), guestPassword(guest[1]) {}
    void Start() override;
    ProbeOutcome Visit(const ProbeAsk& ask, VisitRecord* record) override;

private:
    VisitPool* pool;
    const ScanSettings* base;
    LogSink* log;
    const char* guestAccount;
    const char* guestPassword;
};

#endif
