/*
 * Serves a fixed byte string to one loopback reader after another from a background thread. Start
 * opens the listening socket and launches Serve, which accepts a connection, hands it to SendAll
 * and closes it. The atomic `stopping` is how Stop reaches that thread, and the waits are short so
 * that it is looked at often.
 */
#include "bench/flood_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kAcceptWaitMs = 200;  // how often a waiting server looks at `stopping`
const int kDrainWaitMs = 200;
const int kDrainPassesMax = 300;  // a reader that never closes is dropped after a minute
// Caps a single send, so `stopping` is looked at between chunks of a large payload.
const size_t kSendChunk = 1 << 20;

}  // namespace

// Only a reference to the payload is kept, so the caller's string must outlive the server and stay
// unchanged while it runs.
FloodServer::FloodServer(const std::string& payload) : bytes(payload), listenFd(-1), port(0), stopping(false) {}

FloodServer::~FloodServer() { Stop(); }

int FloodServer::Start() {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it
    // chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd, 4) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenFd);
        listenFd = -1;
        return 0;
    }
    port = ntohs(address.sin_port);
    // The thread starts last because Serve uses listenFd at once. A failed Start leaves no thread,
    // and Stop then has nothing to do.
    thread = std::thread(&FloodServer::Serve, this);
    return 1;
}

// The thread is joined before the socket is closed, so Serve cannot poll or accept on a closed
// descriptor. A second call, such as the destructor's after an explicit Stop, returns at once.
void FloodServer::Stop() {
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
    close(listenFd);
    listenFd = -1;
}

void FloodServer::Serve() {
    while (!stopping) {
        pollfd entry = {listenFd, POLLIN, 0};
        if (poll(&entry, 1, kAcceptWaitMs) <= 0) continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        SendAll(fd);
        close(fd);
    }
}

// Sends every byte, then waits for the reader's close so that nothing it
// has not read yet is cut off by a reset.
void FloodServer::SendAll(int fd) {
    for (size_t sent = 0; sent < bytes.size() && !stopping;) {
        size_t chunk = bytes.size() - sent < kSendChunk ? bytes.size() - sent : kSendChunk;
        // A send may take less than the chunk, so `sent` advances by what was accepted.
        // MSG_NOSIGNAL turns a reader that has gone into an error return instead of a SIGPIPE that
        // would end the process.
        ssize_t done = send(fd, bytes.data() + sent, chunk, MSG_NOSIGNAL);
        if (done <= 0) return;
        sent += static_cast<size_t>(done);
    }
    char sink[256];
    for (int pass = 0; pass < kDrainPassesMax && !stopping; ++pass) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, kDrainWaitMs) <= 0) continue;
        // Bytes from the reader are thrown away; 0 means it has closed, and a negative result is
        // an error.
        if (recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
}
