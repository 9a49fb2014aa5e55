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
    // (-l), open or not. All three must outlive the visits.
    PoolVisits(VisitPool* pool, const RunSettings* settings, LogSink* log) : pool(pool), base(settings), log(log) {}
    void Start() override;
    ProbeOutcome Visit(const ProbeAsk& ask, VisitRecord* record) override;

private:
    VisitPool* pool;
    const RunSettings* base;
    LogSink* log;
};

#endif
