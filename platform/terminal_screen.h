// What a full-screen view needs of the platform beside its screen library:
// whether standard output is a terminal, the window's size and its changes,
// job control, where its keys come from, how wide a character is, and the
// terminal put back on every way the process can die. One handler
// path for them all: a signal that would end the process writes the
// screen's exit sequence, restores the modes saved before the screen took
// the terminal, and then ends the process by that same signal.
#ifndef PLATFORM_TERMINAL_SCREEN_H
#define PLATFORM_TERMINAL_SCREEN_H

#include <stddef.h>

enum { kTerminalExitBytesMax = 256 };  // the longest exit sequence kept

// Nonzero when standard output's terminal has hung up: nothing written reaches it.
int TerminalHungUp();

// Before a screen library takes the terminal: saves standard output's
// modes; from now on a change of the window's size nudges the stop wait
// (platform/stop_wait.h) and is kept for TerminalTakeResize, and the stop
// key of job control (Ctrl+Z) is ignored, since a screen stopped under
// running visits could not be put back; a SIGCONT (after a stop sent from
// elsewhere) nudges the stop wait too and is kept for TerminalTakeContinue.
// Returns 1, or 0 when standard output is no terminal (nothing is changed then).
int TerminalTake();

// 1 once after each SIGCONT since TerminalTake, then 0 until the next.
int TerminalTakeContinue();

// Nonzero unless another process group holds standard output's terminal
// (a shell that job control gave it to): a screen in the background is
// neither drawn nor read, lest it write over the shell or stop on a read.
int TerminalInForeground();

// A descriptor to read standard output's terminal's keys from: the
// process's own terminal (/dev/tty), or standard input, when that is the
// same terminal; -1 when neither is. The caller closes it.
int TerminalOpenKeys();

// Takes the user's locale for the kinds of character alone (LC_CTYPE:
// numbers are still written the C way), as the screen library needs for
// characters beyond ASCII. Returns 1 when its character set is UTF-8.
int TerminalTakeLocale();
// The C locale's kinds of character again.
void TerminalReleaseLocale();

// The columns a character takes on the terminal under the locale taken
// (wcwidth): 1 or 2, 0 for one that joins the one before it, -1 for one
// it cannot show.
int TerminalCharacterColumns(unsigned codePoint);

// From now on a signal that would end the process (a fault such as SIGSEGV,
// SIGQUIT, SIGALRM ...) first puts the terminal back with TerminalRestore;
// only signals left at their default action are taken. `exitBytes` (cut to
// kTerminalExitBytesMax) are what the screen library writes when it ends.
void TerminalGuardArm(const char* exitBytes, size_t length);

// Writes the exit bytes and, when in the foreground, restores the saved
// modes (in the background they are the shell's now); safe in a signal
// handler and on any thread. Does nothing unless armed.
void TerminalRestore();

// Gives every signal taken here its earlier action back: the screen ended itself.
void TerminalGuardDisarm();

// 1 once after each change of the window's size, then 0 until the next.
int TerminalTakeResize();

// The window's size in rows and columns: 1, or 0 when it cannot be read.
int TerminalWindowSize(int* rows, int* columns);

#endif
