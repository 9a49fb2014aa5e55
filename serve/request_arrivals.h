// Every request must arrive whole, its line and headers, within a bound
// counted from the connection's start or from the end of the answer before
// it, whatever its pace: the idle limit alone lets a byte a second hold a
// connection for ever. The connections are kept in a fixed table, watched
// from the exporter's own thread.
#ifndef SERVE_REQUEST_ARRIVALS_H
#define SERVE_REQUEST_ARRIVALS_H

#include <stdint.h>

#include <atomic>
#include <mutex>

enum {
    kRequestArrivalSeconds = 10,
    kArrivalsMax = 2 * 512,  // two daemons' connections while one hands over to the other
};

class RequestArrivals {
public:
    // A connection on socket fd has begun: its entry, or nullptr when the table is full.
    void* Open(int fd);
    // Its request's line and headers have come.
    static void Whole(void* entry);
    // An answer ended: the next request's time begins.
    static void Awaiting(void* entry);
    // libmicrohttpd is about to close the socket: not to be touched after.
    void Close(void* entry);
    // Shuts down each connection whose request is late at nowUs (MonotonicUs).
    void CutLate(uint64_t nowUs);

private:
    struct Entry {
        int fd = -1;                       // -1: free
        std::atomic<uint64_t> sinceUs{0};  // MonotonicUs the request's time began; 0: whole, or cut
    };
    std::mutex lock_;  // over every fd: a socket is shut down only while libmicrohttpd has not closed it
    Entry entries_[kArrivalsMax];
};

#endif
