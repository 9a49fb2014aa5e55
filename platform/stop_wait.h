// A stop that wakes the waits of a long run: asked once, from the thread
// that takes the stop signals (platform/stop_signals.h) or any other, it
// stays asked, and every wait then returns at once.
#ifndef PLATFORM_STOP_WAIT_H
#define PLATFORM_STOP_WAIT_H

#include <stdint.h>

// Makes the pipe or event that carries the stop. Returns 1, or 0 with the
// reason in errno. Call once, before a stop can be asked.
int StopWaitOpen();

// Asks to stop; safe from any thread, and in a signal handler too.
void StopWaitAsk();

// Nonzero once a stop was asked.
int StopWaitAsked();

// Blocks the caller until the monotonic clock (platform/clock.h) reaches
// deadlineMs or a stop is asked, whichever comes first, without waking between.
// Returns 1 when a stop was asked, else 0.
int SleepUntilMs(uint64_t deadlineMs);

// What ended a WaitForStopOrInput.
enum StopWaitWake { kWokeAtDeadline, kWokeByStop, kWokeByInput, kWokeByInputEnd, kWokeByNudge };

const uint64_t kNoDeadlineMs = UINT64_MAX;  // a wait that only a stop, input or a nudge ends

// Makes the pipe or event that carries nudges: a screen that reads keys
// beside the stop is woken by them when a visit ends or the window changes
// size. Returns 1, or 0 with the reason in errno.
int StopWaitOpenNudges();

// Wakes the WaitForStopOrInput under way or the next one; safe from any
// thread and in a signal handler. Does nothing before StopWaitOpenNudges.
void StopWaitNudge();

// Blocks until deadlineMs, a stop, a nudge (taken, so the next wait blocks
// again) or, when readInput is nonzero, bytes to read on the input (or its
// end: a hang-up or an error, after which input is not worth reading
// again); says which came first, a stop before the others. The input is
// standard input unless StopWaitInputFrom names another. On Windows input
// never wakes it: the live view is not built there.
int WaitForStopOrInput(uint64_t deadlineMs, int readInput);

// The input WaitForStopOrInput reads from now on: a descriptor (POSIX), such
// as the terminal a screen reads its keys from; -1 for standard input again.
void StopWaitInputFrom(int descriptor);

#endif
