// The live view as a watch's writer: each visit's record into the view's
// model, a frame once the visits that ended together are in, and at the
// end the view gone and the watch's summary on the normal screen. The view
// is the watch's, lent here; its keys are the watch's to read
// (cli/watch_keys.h).
#ifndef REPORT_LIVE_WRITER_H
#define REPORT_LIVE_WRITER_H

#include "live/live_view.h"
#include "report/visit_writer.h"
#include "text/output.h"
#include "visit/server_list.h"

class LiveWriter : public VisitWriter {
public:
    // Takes the terminal for the view. 0 after saying why on standard error
    // (Windows: no view there); the watch then writes its lines instead.
    int Start(const ServerList& servers, int wholeList, const char* channel, unsigned intervalMs, LiveView* view,
              Output* out);

    VisitProgress* BeginVisit(int) override { return &quiet_; }
    void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) override;
    void EndRound(const VisitsReport& visits, const WatchStats* counters) override;
    // Gives the terminal back, says so when writing to it failed, then the summary.
    int EndRun(const WatchStats* counters) override;

private:
    const ServerList* servers_ = nullptr;
    Output* out_ = nullptr;
    int all_ = 0;
    uint64_t roundsEnded_ = 0;
    int roundOpen_ = 0;  // a visit of the round after roundsEnded_ is in
    LiveView* view_ = nullptr;
    QuietProgress quiet_;
};

#endif
