/*
 * Turns the model into frames on the terminal, keeping the scroll position and a few flags between
 * them. Draw is the centre: MayDraw decides whether the terminal may be written, then header,
 * titles and visible rows are composed in turn in the shared line_ and put on the screen, and
 * LiveScreenShow ends the frame. NextKey and Resize lead straight to Draw, while BeginRound and
 * Continued only leave flags for a later frame. Until Open succeeds, Draw writes nothing.
 */
#include "live/live_view.h"

#include <errno.h>
#include <stdio.h>

int LiveView::Open(const char* channel, unsigned intervalMs, int count, char* why, size_t whySize) {
    if (!model_.Start(count)) {
        snprintf(why, whySize, "no memory for %d servers' rows", count);
        return 0;
    }
    header_ = {channel, 0, intervalMs, 0, 0, 0, 0, 0, {}};
    open_ = LiveScreenOpen(why, whySize);
    // Set after header_ is filled, since that assignment replaces the whole struct.
    header_.noKeys = !LiveScreenReadsKeys();
    return open_;
}

void LiveView::BeginRound(uint64_t round, int64_t startUnixMs) {
    header_.round = round;
    header_.roundUnixMs = startUnixMs;
    // Rounds 0, 12, 24: the flag stays set until a frame is really drawn.
    if (round % kLiveRepaintRounds == 0) repaint_ = 1;
}

int LiveView::RowsShown() const {
    int rows = 0;
    int columns = 0;
    LiveScreenSize(&rows, &columns);
    // A one-line window gives -1 here, returned as 0.
    int shown = rows - kLiveTopLines;
    if (shown > model_.Count()) shown = model_.Count();
    return shown > 0 ? shown : 0;
}

int LiveView::Scrolled(int first, LiveKey key, int rowsShown, int count) {
    int page = rowsShown > 1 ? rowsShown - 1 : 1;  // a page keeps one row of the last in sight
    switch (key) {
        case kLiveKeyUp: --first; break;
        case kLiveKeyDown: ++first; break;
        case kLiveKeyPageUp: first -= page; break;
        case kLiveKeyPageDown: first += page; break;
        case kLiveKeyHome: first = 0; break;
        case kLiveKeyEnd: first = count; break;
        default: break;
    }
    // With 50 servers and 20 rows, last is 30, so End goes from 50 to 30; with fewer servers than
    // rows it is negative and becomes 0.
    int last = count - rowsShown;
    if (first > last) first = last;
    return first > 0 ? first : 0;
}

// In the background: 0, and drawn once back. Back from a time away: the
// terminal set again first; every cell is sent when asked.
int LiveView::MayDraw() {
    if (!LiveScreenInForeground()) {
        // Draw has just cleared stale_; setting it again makes DrawIfStale retry.
        stale_ = 1;
        away_ = 1;
        return 0;
    }
    if (away_) LiveScreenTakeBack();
    if (repaint_) LiveScreenRepaint();
    away_ = 0;
    repaint_ = 0;
    return 1;
}

int LiveView::Draw() {
    stale_ = 0;
    if (!open_ || lostError_ != 0) return lostError_ == 0;
    if (!MayDraw()) return 1;
    int rows = 0;
    int width = 0;
    LiveScreenSize(&rows, &width);
    header_.rowsShown = RowsShown();
    // No key, only the clamp: a taller window may leave firstRow too far down.
    header_.firstRow = Scrolled(header_.firstRow, kLiveNoKey, header_.rowsShown, model_.Count());
    header_.tally = model_.Tally();
    ComposeLiveHeader(header_, model_.Count(), width, &line_);
    LiveScreenPut(0, line_);
    LiveColumns columns = MeasureLiveColumns(model_, width);
    ComposeLiveTitles(columns, width, &line_);
    LiveScreenPut(1, line_);
    for (int shown = 0; shown < header_.rowsShown; ++shown) {
        ComposeLiveRow(model_, header_.firstRow + shown, columns, width, &line_);
        LiveScreenPut(kLiveTopLines + shown, line_);
    }
    LiveScreenClearFrom(kLiveTopLines + header_.rowsShown);
    if (LiveScreenShow()) return 1;
    // Never 0, which would read as no error.
    lostError_ = errno != 0 ? errno : EIO;
    return 0;
}

LiveKey LiveView::NextKey() {
    for (;;) {
        LiveKey key = LiveScreenKey();
        if (key == kLiveNoKey || key == kLiveKeyQuit || key == kLiveKeyReset || key == kLiveKeyPause) return key;
        if (key == kLiveKeyRepaint) {
            repaint_ = 1;
            Draw();
            continue;
        }
        int first = Scrolled(header_.firstRow, key, RowsShown(), model_.Count());
        if (first == header_.firstRow) continue;
        header_.firstRow = first;
        Draw();
    }
}

void LiveView::Resize() {
    LiveScreenResize();
    Draw();
}

void LiveView::Continued() {
    away_ = 1;
    stale_ = 1;
}

void LiveView::Close() {
    if (!open_) return;
    LiveScreenClose();
    open_ = 0;
}
