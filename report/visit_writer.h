// One writer per output format. The driver picks one at start-up and feeds
// it every visit: the visit's console text while it runs, then its record
// (with, in a watch, the server's previous one), then the whole round. A
// writer decides nothing about visits.
#ifndef REPORT_VISIT_WRITER_H
#define REPORT_VISIT_WRITER_H

#include "report/exit_status.h"
#include "report/visits_report.h"
#include "report/watch_stats.h"
#include "visit/progress.h"
#include "visit/record.h"

class VisitWriter {
public:
    // The progress of visit `index`, asked on the visit's thread just before
    // it begins. Each visit writes only to its own.
    virtual VisitProgress* BeginVisit(int index) = 0;
    // Visit `index` is done; called in list order, on the driver's thread.
    // previous: in a watch, the server's visit of the round before; else nullptr.
    virtual void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) = 0;
    // The round (the scan's one, or a watch's) ended whole: a format that describes it
    // writes it here. counters: in a watch, every round's since the start; else nullptr.
    virtual void EndRound(const VisitsReport& visits, const WatchStats* counters) {
        (void)visits;
        (void)counters;
    }
    // The run ends, after its last round or a stop: a format that sums up a
    // watch writes it here. Returns the exit status the format gives a run
    // whose other output all went out (report/exit_status.h; the check
    // plugin's own), kExitOutputLost when output the writer itself writes (a
    // file it replaces, a terminal) was lost.
    virtual int EndRun(const WatchStats* counters) {
        (void)counters;
        return kExitDone;
    }

protected:
    ~VisitWriter() {}
};

// A format written from the whole round at its end: the visits say nothing meanwhile.
class WholeRoundWriter : public VisitWriter {
public:
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int, const VisitRecord&, const VisitRecord*) override {}

protected:
    ~WholeRoundWriter() {}

private:
    QuietProgress quiet;
};

#endif
