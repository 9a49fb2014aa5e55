// The terminal the live view draws on, through the terminal's own
// sequences (a terminfo library): lines put in place, then only what
// changed sent. One screen per process. The Win32 build has none: Open
// then says why, and the watch writes its change lines instead.
#ifndef LIVE_LIVE_SCREEN_H
#define LIVE_LIVE_SCREEN_H

#include <stddef.h>

#include "live/live_layout.h"

enum LiveKey {
    kLiveNoKey,  // nothing more to read now
    kLiveKeyQuit,
    kLiveKeyReset,
    kLiveKeyPause,
    kLiveKeyUp,
    kLiveKeyDown,
    kLiveKeyPageUp,
    kLiveKeyPageDown,
    kLiveKeyHome,
    kLiveKeyEnd,
    kLiveKeyRepaint,  // Ctrl+L
    kLiveKeyOther,
};

// Takes standard output's terminal for the screen (the alternate screen
// where the terminal has one), in colour unless NO_COLOR is set or the
// terminal has none, with keys read from that terminal itself, and
// characters beyond ASCII shown as themselves where the locale is UTF-8.
// A terminal type that is not known, or that cannot move the cursor, is
// refused. From now on every signal that would end the process puts the
// terminal back first (platform/terminal_screen.h). Returns 1, or 0 with
// the reason in why.
int LiveScreenOpen(char* why, size_t whySize);

// Nonzero when there is a terminal to read keys from (LiveScreenKey).
int LiveScreenReadsKeys();

// Nonzero while this process holds the terminal: in the background the
// screen is neither drawn nor read.
int LiveScreenInForeground();

void LiveScreenSize(int* rows, int* columns);

// Line `row` (from 0) shows `line`, the rest of it blank.
void LiveScreenPut(int row, const LiveLine& line);
// Every line from `row` on is blank.
void LiveScreenClearFrom(int row);

// Sends what changed since the last call. 1, or 0 once the terminal cannot
// be written (errno says why), for good.
int LiveScreenShow();

// The next key typed, kLiveNoKey when none waits.
LiveKey LiveScreenKey();

// Follows the window's new size; the whole screen is then drawn again.
void LiveScreenResize();

// The next LiveScreenShow draws every cell again, whatever the terminal shows.
void LiveScreenRepaint();

// After a stop, or back from the background: the terminal's modes set
// again (whoever had it set their own), its size read, and every cell
// drawn again at the next LiveScreenShow.
void LiveScreenTakeBack();

// Gives the terminal back as it was before Open: modes, cursor, the normal
// screen. Safe to call when not open.
void LiveScreenClose();

#endif
