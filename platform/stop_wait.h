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

#endif
