// The visits of a watch: each round visits every server once, up to
// `parallel` at once, by threads started once for the whole watch, so that
// a round allocates nothing. Each server has a client of its own, writing
// to the watch's one log.
#ifndef SCAN_WATCH_VISITS_H
#define SCAN_WATCH_VISITS_H

#include "scan/log_sink.h"
#include "scan/scan_settings.h"
#include "scan/visit_record.h"

// Starts the threads, which then wait for a round. A stop asked later
// (platform/stop_wait.h, StopWaitAsk) must also call WakeWatchVisits.
// Threads that cannot be started are said so once on stderr; with none,
// each visit runs on the caller's thread when it is waited for.
void StartWatchVisits(const ScanSettings& settings, const char* channel, LogSink* log);

// The visit threads started; with none, WaitWatchVisit runs each visit.
int WatchVisitThreads();

// Ends every wait for a visit: a stop was asked. Safe from any thread.
void WakeWatchVisits();

// Starts a round. Call once the previous round's visits have all ended.
void StartWatchRound();

// Waits until server i's visit of this round has ended (1) or a stop was
// asked (0); a visit still running at a stop is never waited for.
int WaitWatchVisit(int i);

// Nonzero when server i's visit of this round has ended: after a stop,
// the ones still to be written. Each visit's end also nudges the stop wait
// (StopWaitNudge), for a waiter that reads keys meanwhile.
int WatchVisitEnded(int i);

// Server i's latest visit; read it only once that visit has ended.
const VisitRecord& WatchVisitRecord(int i);
// Every server's latest visit, in list order, for a round that has ended.
const VisitRecord* WatchVisitRecords();

#endif
