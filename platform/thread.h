// Threads for the scan's visits. A thread that cannot be made is a result
// the caller decides on, never an abort.
#ifndef PLATFORM_THREAD_H
#define PLATFORM_THREAD_H

typedef void (*ThreadBody)(void* context);

enum { kThreadsMax = 72 };  // the visit threads at most (64), and room for the few of the platform

// Starts body(context) on a new thread; the thread's number (>= 0) for
// ThreadJoin, or -1 when it could not be started.
int ThreadStart(ThreadBody body, void* context);
// Waits until the thread has ended and frees its number.
void ThreadJoin(int thread);

#endif
