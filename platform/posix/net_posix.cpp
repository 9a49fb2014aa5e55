// Berkeley sockets for the client's blocking IPv4 TCP connection.
#include "platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

long MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

uint32_t NetParseAddress(const char* text) { return inet_addr(text); }

int NetResolveHost(const char* name, uint32_t* address) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    *address = first->sin_addr.s_addr;
    freeaddrinfo(found);
    return 1;
}

SocketHandle NetOpenTcpSocket() {
    // CLOEXEC: a descriptor of ours has no business in any program we might start.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kInvalidSocket : fd;
}

int NetConnect(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in record;
    memset(&record, 0, sizeof record);
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    record.sin_addr.s_addr = address;
    int result;
    do {
        result = connect(ToFd(socket), reinterpret_cast<const sockaddr*>(&record), sizeof record);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

int NetSend(SocketHandle socket, const char* data, int length) {
    ssize_t sent;
    do {
        sent = send(ToFd(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    ssize_t got;
    do {
        errno = 0;  // a close leaves no error of its own; report 0, not a stale code
        got = recv(ToFd(socket), into, static_cast<size_t>(capacity), 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}

int NetWaitReadable(SocketHandle socket, int timeoutMs) {
    // poll, not select: a select set cannot hold descriptors at or above FD_SETSIZE.
    pollfd entry;
    entry.fd = ToFd(socket);
    entry.events = POLLIN;
    long deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        entry.revents = 0;
        long left = deadline - MonotonicMs();
        int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
        if (left <= 0) return 0;
    }
}

void NetClose(SocketHandle socket) { close(ToFd(socket)); }

unsigned NetLastError() { return static_cast<unsigned>(errno); }
