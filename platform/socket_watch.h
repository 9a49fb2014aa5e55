// Many sockets watched by one thread, for a loop that runs many visits at
// once: epoll, Linux only. The Win32 build waits on one socket at a time
// (NetWait, platform/net.h).
#ifndef PLATFORM_SOCKET_WATCH_H
#define PLATFORM_SOCKET_WATCH_H

#include <stdint.h>

#include "platform/net.h"

enum { kSocketWatchBatch = 256 };  // the most sockets one Wait reports; the rest wait for the next

// A socket found ready: the tag it was watched with, and what it is ready for.
struct ReadySocket {
    uint32_t tag;
    int events;  // kNetReadable, kNetWritable, or both for an error or a hang-up
};

class SocketWatch {
public:
    SocketWatch() : watch(-1), wake(-1) {}
    ~SocketWatch();  // closes the watch and its wake, not the sockets

    // 1, or 0 with NetLastError saying why.
    int Open();
    // Watches the socket for `events` until it is found ready once: it is
    // then not watched again until the next Watch, which may change the
    // events and the tag. A closed socket is forgotten by itself. Nonzero on success.
    int Watch(SocketHandle socket, int events, uint32_t tag);
    int Forget(SocketHandle socket);
    // Waits until a watched socket is ready or deadlineUs (MonotonicUs; 0:
    // none) has come; fills up to `capacity` entries of `ready` (at most
    // kSocketWatchBatch) and says how many: 0 at the deadline, -1 on error.
    // A signal does not end the wait.
    int Wait(uint64_t deadlineUs, ReadySocket* ready, int capacity);
    // A wake that another thread may raise (Wake, safe from any thread):
    // the watch then reports `tag` ready, once, until TakeWake. 1, or 0.
    int OpenWake(uint32_t tag);
    void Wake();
    // Clears the wake and watches it again.
    void TakeWake();

private:
    int watch;
    int wake;
    uint32_t wakeTag = 0;

    SocketWatch(const SocketWatch&);
    SocketWatch& operator=(const SocketWatch&);
};

#endif
