/*
 * Turns a LiveModel and a LiveHeader into lines of text with a colour per column.
 * MeasureLiveColumns first divides the terminal's width between name, result and strip; the titles
 * and rows of a frame must then be composed with that same LiveColumns and width, or they no
 * longer line up. The Compose functions write through a LineWriter, which drops what falls beyond
 * the width, and the Format helpers prepare figures in a small cell first.
 */
#include "live/live_layout.h"

#include <stdio.h>
#include <string.h>

#include "platform/wall_clock.h"

namespace {

enum {
    kNameMax = 24,      // longer server names are cut
    kTextMin = 12,      // the result column keeps this much before the strip gets any
    kStripWanted = 24,  // ... and gives up its width beyond its text only above this
    kFigureWidth = 6,   // "9999.9" ms, or "86400s"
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

// Appends to a line, column by column, never past the width.
class LineWriter {
public:
    LineWriter(LiveLine* line, int width) : line_(line), width_(width < kLiveColumnsMax ? width : kLiveColumnsMax) {
        line_->length = 0;
        line_->text[0] = '\0';
    }
    // The text is terminated only here, so a line is complete once its writer has gone out of
    // scope. The length stays within kLiveColumnsMax, and text has one byte more.
    ~LineWriter() { line_->text[line_->length] = '\0'; }

    void Put(char c, LiveKind colour) {
        if (line_->length >= width_) return;
        line_->colour[line_->length] = colour;
        line_->text[line_->length++] = c;
    }

    // Bytes outside printable ASCII are shown as \xNN, so one byte is one column.
    void Text(const char* text, LiveKind colour) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
            if (*p >= 0x20 && *p < 0x7F) {
                Put(static_cast<char>(*p), colour);
                continue;
            }
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02x", *p);
            for (int i = 0; i < 4; ++i) Put(escaped[i], colour);
        }
    }

    // text left-aligned in exactly `columns`, cut when longer.
    void Field(const char* text, int columns, LiveKind colour) {
        int start = line_->length;
        int end = start + columns;
        Text(text, colour);
        // Text may have run past the field; moving length back lets the next output overwrite the
        // surplus. In a field of 6, a name of 9 characters is cut to its first 6.
        if (line_->length > end) line_->length = end > start ? end : start;
        Pad(end);
    }

    // Right-aligns: "9.5" in 6 columns gets three spaces first. Longer text is not cut and pushes
    // what follows to the right.
    void Right(const char* text, int columns) {
        int length = static_cast<int>(strlen(text));
        Pad(line_->length + (columns > length ? columns - length : 0));
        Text(text, kLiveEmpty);
    }

    // `to` is a column of the line, not a count. The width test is needed because Put drops
    // characters at the width, and the loop would never end.
    void Pad(int to) {
        while (line_->length < to && line_->length < width_) Put(' ', kLiveEmpty);
    }

private:
    LiveLine* line_;
    int width_;
};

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

void FormatInterval(char* cell, unsigned ms) {
    if (ms % 1000 == 0) {
        snprintf(cell, kCellSize, "%u s", ms / 1000);
        return;
    }
    char thousandths[8];
    snprintf(thousandths, sizeof thousandths, "%03u", ms % 1000);
    // Drops trailing zeros: 1050 ms leaves "050", cut to "05", so "1.05 s". The leading zero must
    // stay, or it would read as 1.5 s.
    for (int end = 2; end > 0 && thousandths[end] == '0'; --end) thousandths[end] = '\0';
    snprintf(cell, kCellSize, "%u.%s s", ms / 1000, thousandths);
}

// Columns the text takes once escaped as LineWriter::Text shows it.
int ShownWidth(const char* text) {
    int width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
        width += *p >= 0x20 && *p < 0x7F ? 1 : 4;
    }
    return width;
}

}  // namespace

char LiveKindMark(LiveKind kind) { return kind < kLiveKindCount ? kMarks[kind] : '?'; }

LiveColumns MeasureLiveColumns(const LiveModel& model, int width) {
    LiveColumns columns = {static_cast<int>(strlen("server")), static_cast<int>(strlen("result")), 0};
    int longestText = columns.text;
    for (int i = 0; i < model.Count(); ++i) {
        int name = ShownWidth(model.Name(i));
        if (name > columns.name) columns.name = name < kNameMax ? name : kNameMax;
        int text = ShownWidth(model.Text(i));
        if (text > longestText) longestText = text;
    }
    int rest = width - columns.name - kFixedWidth;
    // At width 120 with a 20-column name, rest is 120 - 20 - 37 = 63, so the text may take 39. A
    // longest text of 15 gets 15 and the strip 48; one of 60 is cut to 39 and the strip gets 24.
    int text = rest - kStripWanted > kTextMin ? rest - kStripWanted : kTextMin;
    columns.text = longestText < text ? longestText : text;
    columns.strip = rest > columns.text ? rest - columns.text : 0;
    if (columns.strip > kLiveHistoryMax) columns.strip = kLiveHistoryMax;
    return columns;
}

void ComposeLiveHeader(const LiveHeader& header, int serverCount, int width, LiveLine* line) {
    LineWriter out(line, width);
    char cell[kCellSize];
    out.Text(header.channel, kLiveEmpty);
    snprintf(cell, sizeof cell, "  round %llu", static_cast<unsigned long long>(header.round));
    out.Text(cell, kLiveEmpty);
    FormatInterval(cell, header.intervalMs);
    out.Text("  every ", kLiveEmpty);
    out.Text(cell, kLiveEmpty);
    if (header.round > 0) {
        char time[kRfc3339MsSize];
        FormatRfc3339Ms(header.roundUnixMs, time, sizeof time);
        time[19] = '\0';  // to the second: "2026-12-22T10:16:37"
        out.Text("  last ", kLiveEmpty);
        out.Text(time + 11, kLiveEmpty);
        out.Text("Z", kLiveEmpty);
    }
    out.Text(header.paused ? "  PAUSED: p resumes  q quit  r reset" : "  q quit  r reset  p pause", kLiveEmpty);
    if (header.rowsShown < serverCount) {
        snprintf(cell, sizeof cell, "  rows %d-%d of %d", header.firstRow + 1, header.firstRow + header.rowsShown,
                 serverCount);
        out.Text(cell, kLiveEmpty);
    }
}

void ComposeLiveTitles(const LiveColumns& columns, int width, LiveLine* line) {
    LineWriter out(line, width);
    out.Field("server", columns.name + kGap, kLiveEmpty);
    out.Field("result", columns.text + kGap, kLiveEmpty);
    out.Right("last/avg/worst ms", kFiguresWidth);
    out.Pad(line->length + kGap);
    out.Right("rch%  op%", kSharesWidth);
    out.Pad(line->length + kGap);
    out.Text("history  @ operator  . none  ! channel  x unreachable  ? timeout", kLiveEmpty);
}

void ComposeLiveRow(const LiveModel& model, int server, const LiveColumns& columns, int width, LiveLine* line) {
    LineWriter out(line, width);
    char cell[kCellSize];
    out.Field(model.Name(server), columns.name, kLiveEmpty);
    out.Pad(line->length + kGap);
    out.Field(model.Text(server), columns.text, model.Latest(server));
    out.Pad(line->length + kGap);
    LiveFigures f = model.Figures(server);
    const int64_t answers[3] = {f.lastUs, f.averageUs, f.worstUs};
    for (int i = 0; i < 3; ++i) {
        FormatAnswer(cell, answers[i]);
        // The later figures take one column more for the space between them: 6 + 7 + 7 =
        // kFiguresWidth.
        out.Right(cell, i == 0 ? kFigureWidth : kFigureWidth + 1);
    }
    out.Pad(line->length + kGap);
    FormatShare(cell, f.reached, f.kept);
    out.Right(cell, kShareWidth);
    FormatShare(cell, f.withOperator, f.kept);
    out.Right(cell, kShareWidth + 1);
    out.Pad(line->length + kGap);
    for (int column = 0; column < columns.strip; ++column) {
        // The leftmost column asks for the oldest round shown, the last one for 0, the latest.
        // Rounds not kept come back as kLiveEmpty, so a short history leaves blanks on the left.
        LiveKind kind = model.Back(server, columns.strip - 1 - column);
        out.Put(LiveKindMark(kind), kind);
    }
}
