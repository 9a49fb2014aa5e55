// The text a watch writes: a line per visit that changed, and the summary
// table at the end.
#ifndef REPORT_WATCH_LINES_H
#define REPORT_WATCH_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "chat/chat_protocol.h"
#include "report/visit_writer.h"
#include "report/watch_stats.h"
#include "text/output.h"
#include "visit/record.h"
#include "visit/server_list.h"

enum {
    kShownNameSize = (kTextFieldSize - 1) * 4 + 1,              // every byte escaped
    kDetailSize = kOperatorsMax * kShownNameSize + 32,          // every name, commas, "(N users)"
    kChangeLineSize = 2 * kDetailSize + kServerFieldSize + 96,  // now and "(was ...)", time, results
};

// "TIME SERVER RESULT[ DETAIL]", and " (was RESULT[ DETAIL])" when was is
// not null, then LF, into storage; returns its length. TIME is the visit's
// start; DETAIL the operator's name, or with all every name kept,
// comma-separated, and "(N users)". Names are escaped as on the console.
size_t FormatChangeLine(char* storage, size_t size, const char* server, const VisitRecord& now, const VisitRecord* was,
                        int all);

// "RESULT[ DETAIL]" alone, as FormatChangeLine writes it, with no LF.
size_t FormatResultText(char* storage, size_t size, const VisitRecord& visit, int all);

// A blank line, then one aligned row per server under a header: rounds
// visited, reached and with an operator (each a count and a percentage),
// the longest run without an operator in seconds (an unfinished one ends at
// endMs), and answer_ms min/avg/max. Each row is one write.
void WriteWatchSummary(Output* out, const ServerList& servers, const WatchStats& stats, uint64_t endMs);

// A watch in text: a change line for each visit that changed, the summary at the end.
class WatchLinesWriter : public VisitWriter {
public:
    void Start(const ServerList& list, int wholeList, Output* out);
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) override;
    int EndRun(const WatchStats* counters) override;

private:
    const ServerList* servers = nullptr;
    int all = 0;
    Output* out = nullptr;
    QuietProgress quiet;
};

#endif
