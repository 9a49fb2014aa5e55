// A stop asked from outside while a scan runs: SIGINT, SIGTERM or SIGHUP on
// POSIX, a console control event (Ctrl+C, Ctrl+Break, close, logoff,
// shutdown) on Windows. They are taken in one place, a thread of their own,
// and turned into a flag, so that nothing is written from a signal handler
// and the scan decides what to keep before the process ends.
#ifndef PLATFORM_STOP_SIGNALS_H
#define PLATFORM_STOP_SIGNALS_H

// Called on the catching thread once, when the first stop is asked.
typedef void (*StopListener)(void* context);

// From now on a stop sets the flag and calls listener instead of ending the
// process; a second stop ends it at once. On POSIX the signals are blocked
// in the calling thread, and so in every thread it starts afterwards. 0
// when they could not be caught: they then keep their usual effect.
int StopSignalsCatch(StopListener listener, void* context);

// Gives the signals their usual effect back. A stop asked before stays
// asked; one pending is delivered as usual.
void StopSignalsRelease();

// Nonzero once a stop was asked: what asked it (a signal number on POSIX).
int StopAsked();

// Ends the process as the stop that was asked would have, had it not been
// caught (by the signal itself on POSIX). Does not return.
void StopEndProcess();

#endif
