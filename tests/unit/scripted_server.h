// A scripted chat server on a loopback address (by default 127.0.0.1 and an
// ephemeral port), run on a thread
// of the test: it accepts connections, records every byte each one sent with
// its arrival time, and answers a join with the script's bytes. Every wait is
// bounded, so a client that misbehaves fails the test instead of hanging it.
#ifndef TESTS_UNIT_SCRIPTED_SERVER_H
#define TESTS_UNIT_SCRIPTED_SERVER_H

#include <stdint.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReceivedChunk {
    std::chrono::steady_clock::time_point at;
    std::string bytes;
};

class ScriptedServer {
public:
    // Sends `reply` once the connection's bytes end in a join line, then
    // closes; each of up to `connections` connections is served in turn.
    explicit ScriptedServer(std::string reply, int connections = 1, const char* address = "127.0.0.1",
                            uint16_t port = 0);
    ~ScriptedServer();

    uint16_t Port() const { return port; }
    // Waits (bounded) for the server thread to finish, then gives what each connection sent.
    std::vector<std::vector<ReceivedChunk>> Received();

private:
    void Serve();

    std::string reply;
    int connections;
    int listener;
    uint16_t port;
    std::mutex lock;
    std::vector<std::vector<ReceivedChunk>> received;
    std::thread thread;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t UnusedLoopbackPort();

#endif
