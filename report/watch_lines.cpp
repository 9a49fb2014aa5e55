/*
 * Formats a watch as text: change lines while it runs and a summary table when it ends.
 * WatchLinesWriter gets its list and output from Start, which must come before the visits.
 * EndVisit drops a visit that VisitChanged finds equal to the previous one and otherwise formats a
 * line and flushes it. EndRun passes the collected counters to SummaryTable, which goes over the
 * cells twice, first to measure the columns and then to write the rows. AppendResult words a
 * result for both change lines and FormatResultText.
 */
#include "report/watch_lines.h"

#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "report/line_builder.h"
#include "report/result_kinds.h"
#include "report/watch_change.h"
#include "text/bounded_text.h"

namespace {

// Results other than kResultOperator end after their name; for that one, the first operator is
// added, or with all the kept ones.
void AppendResult(LineBuilder* line, const VisitRecord& visit, int all) {
    line->AppendText(ResultName(visit.result));
    if (visit.result != kResultOperator) return;
    int names = all ? visit.operatorCount : 1;
    // The loop indexes the operators array, so the count is held to kOperatorsMax whatever the
    // record says.
    if (names > kOperatorsMax) names = kOperatorsMax;
    for (int i = 0; i < names; ++i) {
        line->AppendText(i == 0 ? " " : ",");
        AppendShownText(line, visit.operators[i].user, ",");  // a comma in a name: one name still
    }
    // A list not read to its end has no count of users.
    if (all && visit.wholeList) line->AppendFormat(" (%d %s)", visit.users, visit.users == 1 ? "user" : "users");
}

}  // namespace

size_t FormatResultText(char* storage, size_t size, const VisitRecord& visit, int all) {
    LineBuilder line(storage, size);
    AppendResult(&line, visit, all);
    return line.Length();
}

size_t FormatChangeLine(char* storage, size_t size, const char* server, const VisitRecord& now, const VisitRecord* was,
                        int all) {
    LineBuilder line(storage, size);
    char time[kRfc3339MsSize];
    FormatRfc3339Ms(now.startedUnixMs, time, sizeof time);
    const size_t kSecondEnd = 19;  // "2026-12-22T08:41:22": to the second, the milliseconds cut
    time[kSecondEnd] = '\0';
    line.AppendText(time);
    // The cut at the seconds removed what followed them, so the UTC mark is put back here.
    line.AppendText("Z ");
    line.AppendText(server);
    line.AppendText(" ");
    AppendResult(&line, now, all);
    // A server's first visit has no earlier result to show.
    if (was != nullptr) {
        line.AppendText(" (was ");
        AppendResult(&line, *was, all);
        line.AppendText(")");
    }
    line.AppendText("\n");
    return line.Length();
}

namespace {

enum Column { kServer, kRounds, kReached, kWithOperator, kLongest, kAnswer, kColumns };
enum { kCellSize = 80, kRowSize = kServerFieldSize + kColumns * kCellSize };

const char* const kHeaders[kColumns] = {
    "server", "rounds", "reached", "with operator", "longest without (s)", "answer_ms min/avg/max",
};

// Nearest tenth of a percent, except that 100.0 and 0.0 mean all and none.
void FormatPercent(char* text, size_t size, uint64_t count, uint64_t total) {
    // Adding half the total rounds to nearest: 2 of 3 is (2000 + 1) / 3 = 667, shown as 66.7%.
    // With no rounds the share is 0, which avoids dividing by zero.
    uint64_t tenths = total == 0 ? 0 : (count * 1000 + total / 2) / total;
    // 9999 of 10000 would round to 1000 tenths; it is held at 99.9%.
    if (count < total && tenths == 1000) tenths = 999;
    // 1 of 10000 would round to 0; it is raised to 0.1%.
    if (count > 0 && tenths == 0) tenths = 1;
    unsigned shown = static_cast<unsigned>(tenths);  // 0 to 1000
    snprintf(text, size, "%u.%u%%", shown / 10, shown % 10);
}

// A duration in whole tenths, as "12.3".
void FormatTenths(char* text, size_t size, int64_t value, int64_t perUnit) {
    // Rounds to the nearest tenth: 12345 ms at 1000 per unit is (123450 + 500) / 1000 = 123, shown
    // as "12.3". The same 1000 turns microseconds into milliseconds.
    int64_t tenths = (value * 10 + perUnit / 2) / perUnit;
    snprintf(text, size, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
}

// Lays out the summary for one moment, endMs. It keeps references to the list and the counters, so
// both must outlive it and stay unchanged between measuring and writing, or the columns no longer
// line up.
class SummaryTable {
public:
    SummaryTable(const ServerList& servers, const WatchStats& stats, uint64_t endMs)
        : servers_(servers), stats_(stats), endMs_(endMs) {}

    void Write(Output* out) {
        MeasureColumns();
        out->Write("\n", 1);
        for (int row = -1; row < servers_.count; ++row) WriteRow(out, row);
    }

private:
    // A count and its percentage of the rounds, the count padded to countWidth.
    static void CountCell(char* cell, const ServerWatchStats& s, uint64_t count, int countWidth) {
        // Six places in the cell fit the widest percentage, "100.0%", so the percent signs line up
        // below each other.
        char percent[24];
        FormatPercent(percent, sizeof percent, count, s.rounds);
        snprintf(cell, kCellSize, "%*llu %6s", countWidth, static_cast<unsigned long long>(count), percent);
    }

    // Row -1 is the header.
    void Cell(int row, int column, char* cell) const {
        if (row < 0) {
            CopyText(cell, kCellSize, kHeaders[column]);
            return;
        }
        const ServerWatchStats& s = stats_.Of(row);
        char parts[3][24];
        switch (column) {
            case kServer: cell[0] = '\0'; break;  // long: written from the list
            case kRounds: snprintf(cell, kCellSize, "%llu", static_cast<unsigned long long>(s.rounds)); break;
            case kReached: CountCell(cell, s, s.reached, reachedWidth_); break;
            case kWithOperator: CountCell(cell, s, s.withOperator, operatorWidth_); break;
            case kLongest:
                FormatTenths(cell, kCellSize, static_cast<int64_t>(stats_.LongestRunMs(row, endMs_)), 1000);
                break;
            case kAnswer:
                // A server that never gave an answer time has no minimum or maximum, and its
                // average would divide by zero.
                if (s.answers == 0) {
                    CopyText(cell, kCellSize, "-");
                    break;
                }
                FormatTenths(parts[0], sizeof parts[0], s.answerMinUs, 1000);
                FormatTenths(parts[1], sizeof parts[1], s.answerSumUs / static_cast<int64_t>(s.answers), 1000);
                FormatTenths(parts[2], sizeof parts[2], s.answerMaxUs, 1000);
                snprintf(cell, kCellSize, "%s/%s/%s", parts[0], parts[1], parts[2]);
                break;
            default: cell[0] = '\0'; break;
        }
    }

    // The result points either into the server list or at the caller's cell, so it must be used
    // before that cell is filled again.
    const char* CellText(int row, int column, char* cell) const {
        if (row >= 0 && column == kServer) return servers_.entries[row].text;
        Cell(row, column, cell);
        return cell;
    }

    static int Digits(uint64_t value) {
        int digits = 1;
        while (value >= 10) {
            value /= 10;
            ++digits;
        }
        return digits;
    }

    void MeasureColumns() {
        // The count widths come first, because CountCell pads with them and the column widths
        // below are measured on the padded text.
        reachedWidth_ = 1;
        operatorWidth_ = 1;
        for (int row = 0; row < servers_.count; ++row) {
            const ServerWatchStats& s = stats_.Of(row);
            if (Digits(s.reached) > reachedWidth_) reachedWidth_ = Digits(s.reached);
            if (Digits(s.withOperator) > operatorWidth_) operatorWidth_ = Digits(s.withOperator);
        }
        char cell[kCellSize];
        for (int column = 0; column < kColumns; ++column) {
            widths_[column] = 0;
            // Starting at -1 takes the header in, so a column is at least as wide as its title.
            for (int row = -1; row < servers_.count; ++row) {
                int length = static_cast<int>(strlen(CellText(row, column, cell)));
                if (length > widths_[column]) widths_[column] = length;
            }
        }
    }

    // The server left-aligned, the figures right-aligned, two blanks between.
    void WriteRow(Output* out, int row) const {
        char line[kRowSize];
        char cell[kCellSize];
        size_t used = 0;
        for (int column = 0; column < kColumns; ++column) {
            const char* text = CellText(row, column, cell);
            int width = widths_[column];
            int written = column == kServer ? snprintf(line + used, sizeof line - used, "%-*s", width, text)
                                            : snprintf(line + used, sizeof line - used, "  %*s", width, text);
            if (written > 0) used += static_cast<size_t>(written);
            // snprintf may return more than it stored. Holding used below the size keeps the room
            // left from wrapping around and leaves a place for the LF, which takes that of the
            // NUL.
            if (used >= sizeof line) used = sizeof line - 1;
        }
        while (used > 0 && line[used - 1] == ' ') --used;  // the server column pads nothing after it
        line[used++] = '\n';
        out->Write(line, used);
    }

    const ServerList& servers_;
    const WatchStats& stats_;
    uint64_t endMs_;
    int widths_[kColumns] = {};
    int reachedWidth_ = 1;
    int operatorWidth_ = 1;
};

}  // namespace

void WriteWatchSummary(Output* out, const ServerList& servers, const WatchStats& stats, uint64_t endMs) {
    SummaryTable(servers, stats, endMs).Write(out);
}

// Keeps pointers to the list and the output, so both must live as long as the writer is used.
void WatchLinesWriter::Start(const ServerList& list, int wholeList, Output* newOut) {
    servers = &list;
    all = wholeList;
    out = newOut;
}

void WatchLinesWriter::EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) {
    static char line[kChangeLineSize];  // the driver's thread only
    // The first visit has no previous one and is always written, so a watch opens with a line for
    // each server visited.
    if (previous != nullptr && !VisitChanged(*previous, record)) return;
    size_t length = FormatChangeLine(line, sizeof line, servers->entries[index].text, record, previous, all);
    out->Write(line, length);
    out->Flush();
}

int WatchLinesWriter::EndRun(const WatchStats* counters) {
    if (counters == nullptr) return kExitDone;
    // The end time comes from the monotonic clock, as the round starts given to WatchStats::Add
    // do, so an unfinished run can be measured against it.
    WriteWatchSummary(out, *servers, *counters, MonotonicMs());
    out->Flush();
    return kExitDone;
}
