/*
 * Feeds a watch's visits into a terminal view and turns the end of the run into a summary and an
 * exit status. Start takes the terminal and names the servers, EndVisit puts each result into the
 * view's model and only marks the view stale, and EndRound draws what has gathered. EndRun closes
 * the view before it prints anything. Start must have succeeded first, since the other calls use
 * the view, output and server list it stores.
 */
#include "report/live_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/stop_wait.h"
#include "report/exit_status.h"
#include "report/result_kinds.h"
#include "report/watch_lines.h"
#include "text/bounded_text.h"

namespace {

// One buffer for the whole file, rewritten by each EndVisit just before the model is given a
// pointer to it.
char detail[kDetailSize];
char channelShown[kShownNameSize];  // the header's, escaped as on the console

// The view's five kinds of cell.
LiveKind CellOf(VisitResult result) {
    switch (result) {
        case kResultOperator: return kLiveOperator;
        case kResultNoOperator: return kLiveNoOperator;
        case kResultUnreachable:
        case kResultConnectionLost: return kLiveUnreachable;
        case kResultTimeout:
        case kResultNotVisited: return kLiveTimeout;  // no answer in the time there was
        default: return kLiveChannelProblem;          // the server answered, but no channel to read
    }
}

}  // namespace

int LiveWriter::Start(const ServerList& servers, int wholeList, const char* channel, unsigned intervalMs,
                      LiveView* view, Output* out) {
    servers_ = &servers;
    out_ = out;
    all_ = wholeList;
    view_ = view;
    char why[256];
    // Done before the view takes the terminal, so that this refusal is printed on a screen still
    // in its normal state.
    if (!StopWaitOpenNudges()) {
        fprintf(stderr, "opscan: --live: cannot wait for keys: %s\n", strerror(errno));
        return 0;
    }
    EscapeControlBytes(channelShown, sizeof channelShown, channel);
    if (!view_->Open(channelShown, intervalMs, servers.count, why, sizeof why)) {
        fprintf(stderr, "opscan: %s\n", why);
        return 0;
    }
    // The names go in before the first Draw, so that the first frame lists the servers although no
    // visit has ended.
    for (int i = 0; i < servers.count; ++i) view_->Model().SetName(i, servers.entries[i].text);
    view_->Draw();
    return 1;
}

void LiveWriter::EndVisit(int index, const VisitRecord& record, const VisitRecord*) {
    // No call announces a round, so the first visit to end opens it: with roundsEnded_ at 0 the
    // view is told round 1, and that visit's start stands for the round's.
    if (!roundOpen_) {
        roundOpen_ = 1;
        view_->BeginRound(roundsEnded_ + 1, record.startedUnixMs);
    }
    FormatResultText(detail, sizeof detail, record, all_);
    LiveVisit visit = {CellOf(record.result), Reached(record), record.answerUs, detail};
    view_->Model().Add(index, visit);
    view_->MarkStale();
}

void LiveWriter::EndRound(const VisitsReport&, const WatchStats*) {
    ++roundsEnded_;
    roundOpen_ = 0;
    view_->DrawIfStale();
}

int LiveWriter::EndRun(const WatchStats* counters) {
    view_->Close();
    int lost = view_->LostError();
    if (lost != 0) fprintf(stderr, "opscan: write error on the terminal: %s\n", strerror(lost));
    if (counters != nullptr) {
        WriteWatchSummary(out_, *servers_, *counters, MonotonicMs());
        out_->Flush();
    }
    return lost != 0 ? kExitOutputLost : kExitDone;
}
