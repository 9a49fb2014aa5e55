#include "live/live_layout.h"

#include <stdio.h>
#include <string.h>

#include "live/live_text.h"

namespace {

enum {
    kStripMin = 10,    // the strip keeps this many cells while the server and the result have room
    kNamesMin = 24,    // ... and the server and the result together keep this much before it
    kFigureWidth = 6,  // "9999.9" ms, or "86400s"
    kFiguresWidth = 3 * kFigureWidth + 2,
    kShareWidth = 4,  // "100%"
    kSharesWidth = 2 * kShareWidth + 1,
    kGap = 2,
    // 2 + 2 + 20 + 2 + 9 + 2 = 37 columns, in the order ComposeLiveRow writes them; a change to
    // its gaps or fields must be made here too.
    kFixedWidth = kGap + kGap + kFiguresWidth + kGap + kSharesWidth + kGap,  // around the name and the text
    kCellSize = 64,
};

// Indexed by LiveKind, so the order must follow that enum.
const char kMarks[kLiveKindCount] = {' ', '@', '.', '!', 'x', '?'};

void FormatAnswer(char* cell, int64_t us) {
    if (us == kLiveNoAnswer) {
        snprintf(cell, kCellSize, "-");
    } else if (us < 10000000) {  // below 10 s: milliseconds to the tenth
        // Adding 50 rounds to the nearest tenth: 12350 us gives 124, shown as "12.4".
        long long tenths = (us + 50) / 100;
        snprintf(cell, kCellSize, "%lld.%lld", tenths / 10, tenths % 10);
    } else {
        snprintf(cell, kCellSize, "%llds", static_cast<long long>((us + 500000) / 1000000));
    }
}

// Whole percent, except that 100% and 0% mean all and none.
void FormatShare(char* cell, int count, int kept) {
    if (kept == 0) {
        snprintf(cell, kCellSize, "-");
        return;
    }
    int percent = (count * 100 + kept / 2) / kept;
    // 255 of 256 rounds to 100 but is shown as 99%; 1 of 256 rounds to 0 but is shown as 1%.
    if (count < kept && percent == 100) percent = 99;
    if (count > 0 && percent == 0) percent = 1;
    snprintf(cell, kCellSize, "%d%%", percent);
}

// Splits `room` between two columns that want `first` and `second`: each
// gets what it wants when both fit; otherwise the one that wants less than
// half keeps it, and the other takes the rest.
void Share(int room, int* first, int* second) {
    if (*first + *second <= room) return;
    int half = room / 2;
    if (*first <= half) {
        *second = room - *first;
    } else if (*second <= room - half) {
        *first = room - *second;
    } else {
        *first = half;
        *second = room - half;
    }
}

}  // namespace

char LiveKindMark(LiveKind kind) { return kind < kLiveKindCount ? kMarks[kind] : '?'; }

LiveColumns MeasureLiveColumns(const LiveModel& model, int width) {
    LiveColumns columns = {static_cast<int>(strlen("server")), static_cast<int>(strlen("result")), 0};
    for (int i = 0; i < model.Count(); ++i) {
        int name = LiveTextColumns(model.Name(i));
        if (name > columns.name) columns.name = name;
        int text = LiveTextColumns(model.Text(i));
        if (text > columns.text) columns.text = text;
    }
    int room = width - kFixedWidth - kStripMin;
    Share(room > kNamesMin ? room : kNamesMin, &columns.name, &columns.text);
    int rest = width - kFixedWidth - columns.name - columns.text;
    columns.strip = rest < 0 ? 0 : rest < kLiveHistoryMax ? rest : kLiveHistoryMax;
    return columns;
}

void ComposeLiveTitles(const LiveColumns& columns, int width, LiveLine* line) {
    LiveLineWriter out(line, width);
    out.Field("server", columns.name + kGap, kLiveEmpty);
    out.Field("result", columns.text + kGap, kLiveEmpty);
    out.Right("last/avg/worst ms", kFiguresWidth);
    out.Pad(out.Columns() + kGap);
    out.Right("rch%  op%", kSharesWidth);
    out.Pad(out.Columns() + kGap);
    out.Text("history  @ operator  . none  ! channel  x unreachable  ? timeout", kLiveEmpty);
}

void ComposeLiveRow(const LiveModel& model, int server, const LiveColumns& columns, int width, LiveLine* line) {
    LiveLineWriter out(line, width);
    char cell[kCellSize];
    out.Field(model.Name(server), columns.name, kLiveEmpty);
    out.Pad(out.Columns() + kGap);
    out.Field(model.Text(server), columns.text, model.Latest(server));
    out.Pad(out.Columns() + kGap);
    LiveFigures f = model.Figures(server);
    const int64_t answers[3] = {f.lastUs, f.averageUs, f.worstUs};
    for (int i = 0; i < 3; ++i) {
        FormatAnswer(cell, answers[i]);
        out.Right(cell, i == 0 ? kFigureWidth : kFigureWidth + 1);
    }
    out.Pad(out.Columns() + kGap);
    FormatShare(cell, f.reached, f.kept);
    out.Right(cell, kShareWidth);
    FormatShare(cell, f.withOperator, f.kept);
    out.Right(cell, kShareWidth + 1);
    out.Pad(out.Columns() + kGap);
    for (int column = 0; column < columns.strip; ++column) {
        LiveKind kind = model.Back(server, columns.strip - 1 - column);
        out.Put(LiveKindMark(kind), kind);
    }
}
