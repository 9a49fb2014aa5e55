/*
 * Plays a chat server for tests on a real loopback socket. The constructor is listening before it
 * starts the thread, so a client may connect as soon as it returns. Serve then takes one
 * connection at a time, collects its bytes until they end in a join line, answers and closes.
 * Received and the destructor both wait for that thread, so a test lets its client finish first or
 * sits through the poll's time limit.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kWaitMs = 10000;

// Port 0 lets the system choose, and getsockname then writes the chosen port back through the
// pointer. A host that inet_pton cannot read leaves the address zero and also stops at the
// loopback check.
int ListenOnLoopback(uint16_t* port, const char* host = "127.0.0.1") {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    inet_pton(AF_INET, host, &address.sin_addr);
    if ((ntohl(address.sin_addr.s_addr) >> 24) != 127) abort();  // loopback only
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        // A test whose server cannot listen can only mislead; say so and stop.
        fprintf(stderr, "scripted server: cannot listen on %s port %u\n", host, static_cast<unsigned>(*port));
        abort();
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

bool Readable(int fd) {
    pollfd entry = {fd, POLLIN, 0};
    return poll(&entry, 1, kWaitMs) > 0;
}

// Looks at everything received so far, so a join split over several reads is still found.
bool EndsInJoin(const std::string& all) {
    size_t join = all.rfind("/join ");
    return join != std::string::npos && all.size() >= 2 && all.compare(all.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

ScriptedServer::ScriptedServer(std::string reply, int connections, const char* address, uint16_t port)
    : reply(std::move(reply)), connections(connections), port(port) {
    // The parameter hides the member of the same name, and the member is what must receive the
    // chosen port.
    listener = ListenOnLoopback(&this->port, address);
    thread = std::thread(&ScriptedServer::Serve, this);
}

ScriptedServer::~ScriptedServer() {
    if (thread.joinable()) thread.join();
    close(listener);
}

void ScriptedServer::Serve() {
    for (int n = 0; n < connections && Readable(listener); ++n) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) break;
        std::vector<ReceivedChunk> chunks;
        std::string all;
        char buffer[4096];
        while (!EndsInJoin(all) && Readable(fd)) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            chunks.push_back({std::chrono::steady_clock::now(), std::string(buffer, static_cast<size_t>(got))});
            all.append(buffer, static_cast<size_t>(got));
        }
        // With MSG_NOSIGNAL, a client that has already gone causes an error here and not a SIGPIPE
        // that would end the test program.
        if (EndsInJoin(all)) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(fd);
        std::lock_guard<std::mutex> hold(lock);
        received.push_back(chunks);
    }
}

std::vector<std::vector<ReceivedChunk>> ScriptedServer::Received() {
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> hold(lock);
    return received;
}

uint16_t UnusedLoopbackPort() {
    uint16_t port = 0;
    close(ListenOnLoopback(&port));
    return port;
}
