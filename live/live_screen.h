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
    kLiveKeyOther,
};

// Takes standard output's terminal for the screen (the alternate screen
// where the terminal has one), in colour unless NO_COLOR is set or the
// terminal has none, with keys read from standard input. From now on every
// signal that would end the process puts the terminal back first
// (platform/terminal_screen.h). Returns 1, or 0 with the reason in why.
int LiveScreenOpen(char* why, size_t whySize);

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

// Gives the terminal back as it was before Open: modes, cursor, the normal
// screen. Safe to call when not open.
void LiveScreenClose();

#endif
