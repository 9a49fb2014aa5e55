// The live view's first line: a part for each fact and key, shown in one
// order and dropped whole in another when the window is too narrow.
#include <stdio.h>

#include "live/live_layout.h"
#include "live/live_text.h"
#include "platform/wall_clock.h"

namespace {

enum HeaderPart {
    kChannel,
    kRound,
    kEvery,
    kLast,
    kPaused,
    kQuit,
    kReset,
    kPause,
    kRepaint,
    kTally,
    kRows,
    kPartCount
};

// Least important first; the channel stays, cut if it must be.
const HeaderPart kDropOrder[] = {kEvery, kTally, kRepaint, kPause, kReset, kLast, kRound, kQuit, kPaused, kRows};

enum { kPartSize = 64, kGap = 2 };

void FormatInterval(char* cell, unsigned ms) {
    if (ms % 1000 == 0) {
        snprintf(cell, kPartSize, "every %u s", ms / 1000);
        return;
    }
    char thousandths[8];
    snprintf(thousandths, sizeof thousandths, "%03u", ms % 1000);
    for (int end = 2; end > 0 && thousandths[end] == '0'; --end) thousandths[end] = '\0';
    snprintf(cell, kPartSize, "every %u.%s s", ms / 1000, thousandths);
}

// "last HH:MM:SSZ", the round's start to the second.
void FormatLast(char* cell, int64_t unixMs) {
    char time[kRfc3339MsSize];
    FormatRfc3339Ms(unixMs, time, sizeof time);
    time[19] = '\0';  // "2026-12-22T10:16:37"
    snprintf(cell, kPartSize, "last %sZ", time + 11);
}

// Each part's text; "" for one not shown at all.
void ComposeParts(const LiveHeader& header, int serverCount, char parts[kPartCount][kPartSize]) {
    for (int i = 0; i < kPartCount; ++i) parts[i][0] = '\0';
    snprintf(parts[kRound], kPartSize, "round %llu", static_cast<unsigned long long>(header.round));
    FormatInterval(parts[kEvery], header.intervalMs);
    if (header.round > 0) FormatLast(parts[kLast], header.roundUnixMs);
    if (!header.noKeys) {
        snprintf(parts[kPaused], kPartSize, "%s", header.paused ? "PAUSED: p resumes" : "");
        snprintf(parts[kQuit], kPartSize, "q quit");
        snprintf(parts[kReset], kPartSize, "r reset");
        snprintf(parts[kPause], kPartSize, "%s", header.paused ? "" : "p pause");
        snprintf(parts[kRepaint], kPartSize, "^L repaint");
    }
    // What the rows off the screen hold, summed up with those on it.
    if (header.rowsShown < serverCount) {
        snprintf(parts[kTally], kPartSize, "%d op, %d reached, %d down", header.tally.withOperator,
                 header.tally.reached, header.tally.down);
        snprintf(parts[kRows], kPartSize, "rows %d-%d of %d", header.firstRow + 1, header.firstRow + header.rowsShown,
                 serverCount);
    }
}

}  // namespace

void ComposeLiveHeader(const LiveHeader& header, int serverCount, int width, LiveLine* line) {
    char parts[kPartCount][kPartSize];
    ComposeParts(header, serverCount, parts);
    const char* text[kPartCount];
    int columns = LiveTextColumns(header.channel);
    text[kChannel] = header.channel;
    for (int i = kChannel + 1; i < kPartCount; ++i) {
        text[i] = parts[i][0] != '\0' ? parts[i] : nullptr;
        if (text[i] != nullptr) columns += kGap + LiveTextColumns(text[i]);
    }
    for (HeaderPart part : kDropOrder) {
        if (columns <= width) break;
        if (text[part] == nullptr) continue;
        columns -= kGap + LiveTextColumns(text[part]);
        text[part] = nullptr;
    }
    LiveLineWriter out(line, width);
    int channelColumns = LiveTextColumns(header.channel);
    out.Field(header.channel, channelColumns < width ? channelColumns : width, kLiveEmpty);
    for (int i = kChannel + 1; i < kPartCount; ++i) {
        if (text[i] == nullptr) continue;
        out.Pad(out.Columns() + kGap);
        out.Text(text[i], kLiveEmpty);
    }
}
