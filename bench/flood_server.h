// A loopback server on an ephemeral port that sends the same bytes to every
// connection, then waits for the reader to close. One connection at a time.
#ifndef BENCH_FLOOD_SERVER_H
#define BENCH_FLOOD_SERVER_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>

class FloodServer {
public:
    explicit FloodServer(const std::string& payload);
    ~FloodServer();

    // Nonzero once listening on 127.0.0.1.
    int Start();
    uint16_t Port() const { return port; }
    void Stop();

private:
    void Serve();
    void SendAll(int fd);

    const std::string& bytes;
    int listenFd;
    uint16_t port;
    std::atomic<bool> stopping;
    std::thread thread;
};

#endif
