// The live view's lines as text and colours, for a terminal of a given
// width: the header, the column titles, and a row per server. Pure: the
// screen draws the lines, the tests read them.
#ifndef LIVE_LIVE_LAYOUT_H
#define LIVE_LIVE_LAYOUT_H

#include <stdint.h>

#include "live/live_line.h"
#include "live/live_model.h"

struct LiveHeader {
    const char* channel;
    uint64_t round;  // the latest round begun; 0 before the first
    unsigned intervalMs;
    int64_t roundUnixMs;  // the latest round's start, wall clock
    int paused;
    int firstRow, rowsShown;  // the servers on screen, from 0
    int noKeys;               // no terminal to read keys from: none are offered
    LiveTally tally;          // shown while the rows do not all fit
};

// The column widths of one frame: the server, its result, its strip. The
// server and the result take what they hold, sharing what the figures and
// the least strip leave when that is too little; the strip takes the rest.
struct LiveColumns {
    int name;
    int text;
    int strip;
};

// The character a kind's cells show, so that the strip reads without colour.
char LiveKindMark(LiveKind kind);

LiveColumns MeasureLiveColumns(const LiveModel& model, int width);

// "CHANNEL  round N  every S s  last HH:MM:SSZ  q quit  r reset  p pause
// ^L repaint", and which rows are on screen; in a window too narrow for
// them all the least important parts go first, each whole.
void ComposeLiveHeader(const LiveHeader& header, int serverCount, int width, LiveLine* line);
void ComposeLiveTitles(const LiveColumns& columns, int width, LiveLine* line);
// server, result and detail, last/avg/worst answer in ms, shares reached
// and with an operator, and the strip, newest on the right; cut to width.
void ComposeLiveRow(const LiveModel& model, int server, const LiveColumns& columns, int width, LiveLine* line);

#endif
