// The live view: the model of every server, the header's facts and the
// rows scrolled into the window, drawn on the screen (live/live_screen.h)
// after every visit, and drawn whole now and then, since another program
// may have written over it. Keys that scroll or repaint are taken here;
// the others are the watch's to act on. In the background nothing is drawn.
#ifndef LIVE_LIVE_VIEW_H
#define LIVE_LIVE_VIEW_H

#include <stddef.h>
#include <stdint.h>

#include "live/live_layout.h"
#include "live/live_model.h"
#include "live/live_screen.h"

enum {
    kLiveTopLines = 2,        // the header and the column titles
    kLiveRepaintRounds = 12,  // every this many rounds the round's first frame is drawn whole
};

class LiveView {
public:
    // Opens the screen for `count` servers; 1, or 0 with why.
    int Open(const char* channel, unsigned intervalMs, int count, char* why, size_t whySize);

    LiveModel& Model() { return model_; }
    int IsOpen() const { return open_; }

    void BeginRound(uint64_t round, int64_t startUnixMs);
    void SetPaused(int paused) { header_.paused = paused; }

    // Draws what changed; 0 once the terminal cannot be written (LostError).
    int Draw();
    // The model changed: drawn by the next DrawIfStale, so that visits that
    // end together make one frame.
    void MarkStale() { stale_ = 1; }
    int DrawIfStale() { return stale_ ? Draw() : !lostError_; }
    // The error code of the first write to the terminal that failed, or 0.
    int LostError() const { return lostError_; }

    // Nonzero when keys can be read: else the header offers none.
    int ReadsKeys() const { return !header_.noKeys; }
    // Nonzero while the view holds the terminal; in the background it is
    // neither drawn nor read, and is drawn whole once back.
    int InForeground() const { return LiveScreenInForeground(); }

    // The next key the watch acts on (quit, reset, pause); keys that scroll
    // or repaint are taken here and draw at once. kLiveNoKey when none is left.
    LiveKey NextKey();

    // The window changed size: everything is drawn again.
    void Resize();
    // Continued after a stop: whoever had the terminal meanwhile may have
    // changed its modes and what it shows; both are set again at the next draw.
    void Continued();

    void Close();

    // The first server shown, once scrolled by `key` in a window of `rowsShown` rows.
    static int Scrolled(int first, LiveKey key, int rowsShown, int count);

private:
    int RowsShown() const;
    int MayDraw();

    LiveModel model_;
    LiveHeader header_ = {};
    LiveLine line_ = {};
    int open_ = 0;
    int stale_ = 0;
    int repaint_ = 0;  // the next frame draws every cell
    int away_ = 0;     // stopped or in the background since the last frame
    int lostError_ = 0;
};

#endif
