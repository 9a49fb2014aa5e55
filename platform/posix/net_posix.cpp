// Berkeley sockets for the client's TCP connections of either family, non-blocking.
#include "platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/posix/socket_address.h"

namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

// strerror_r comes in two kinds: the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* ErrorTextFrom(const char* text, const char*) { return text; }
[[maybe_unused]] const char* ErrorTextFrom(int, const char* buffer) { return buffer; }

// Waits for `events` on fd until deadlineUs (0: no limit); poll's result,
// 0 once the deadline passed. A signal does not end the wait. To the
// microsecond, not the millisecond: a race's next attempt is due at 250 ms
// exactly, not up to one later.
int PollUntil(int fd, short events, uint64_t deadlineUs) {
    pollfd entry;
    entry.fd = fd;
    entry.events = events;
    for (;;) {
        entry.revents = 0;
        uint64_t now = MonotonicUs();
        uint64_t leftUs = deadlineUs > now ? deadlineUs - now : 0;
        timespec left = {static_cast<time_t>(leftUs / 1000000), static_cast<long>(leftUs % 1000000) * 1000};
        int ready = ppoll(&entry, 1, deadlineUs != 0 ? &left : nullptr, nullptr);
        if (ready >= 0 || errno != EINTR) return ready;
        if (deadlineUs != 0 && leftUs == 0) return 0;
    }
}

short PollEvents(int events) {
    short wanted = 0;
    if (events & kNetReadable) wanted |= POLLIN;
    if (events & kNetWritable) wanted |= POLLOUT;
    return wanted;
}

}  // namespace

uint32_t NetParseAddress(const char* text) { return inet_addr(text); }

int NetHasIpv6() { return 1; }

int NetReadIpv6(const char* text, NetAddress* address) {
    in6_addr read;
    if (inet_pton(AF_INET6, text, &read) != 1) return 0;
    address->family = 6;
    memcpy(address->bytes, &read, sizeof read);
    return 1;
}

SocketHandle NetOpenTcpSocket(int family) {
    // CLOEXEC: a descriptor of ours has no business in any program we might start.
    int fd = socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    return fd < 0 ? kInvalidSocket : fd;
}

int NetConnectStart(SocketHandle socket, const NetAddress& address, uint16_t port) {
    sockaddr_storage record;
    socklen_t size = NetSocketAddress(address, port, &record);
    if (connect(ToFd(socket), reinterpret_cast<const sockaddr*>(&record), size) == 0) return 1;
    // A connect that a signal interrupted goes on by itself, as one under way does.
    return errno == EINPROGRESS || errno == EINTR ? kNetInProgress : 0;
}

int NetConnectResult(SocketHandle socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(ToFd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return 0;
    errno = error;
    return error == 0;
}

int NetSend(SocketHandle socket, const char* data, int length) {
    for (;;) {
        ssize_t sent = send(ToFd(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

int NetSendAll(SocketHandle socket, const char* data, int length) {
    int left = length;
    while (left > 0) {
        int sent = NetSend(socket, data, left);
        if (sent < 0 || (sent == 0 && NetWait(socket, kNetWritable, 0) < 0)) return 0;
        data += sent;
        left -= sent;
    }
    return 1;
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    ssize_t got;
    do {
        errno = 0;  // a close leaves no error of its own; report 0, not a stale code
        got = recv(ToFd(socket), into, static_cast<size_t>(capacity), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNetWouldBlock;
    return got < 0 ? -1 : static_cast<int>(got);
}

int NetWait(SocketHandle socket, int events, uint64_t deadlineUs) {
    // poll, not select: a select set cannot hold descriptors at or above FD_SETSIZE.
    int ready = PollUntil(ToFd(socket), PollEvents(events), deadlineUs);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
}

void NetClose(SocketHandle socket) { close(ToFd(socket)); }

unsigned NetLastError() { return static_cast<unsigned>(errno); }

void NetErrorText(unsigned code, char* text, size_t size) {
    if (size == 0) return;
    char buffer[256] = "";
    const char* words = ErrorTextFrom(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    snprintf(text, size, "%s", words);
}
