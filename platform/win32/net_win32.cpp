// Windows Sockets 1.1 for the client's blocking IPv4 TCP connection.
#include "platform/net.h"

#include <string.h>
#include <winsock.h>

namespace {

SOCKET ToSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

enum { kMsPerSecond = 1000, kUsPerMs = 1000, kIPv4AddressSize = 4 };

}  // namespace

uint32_t NetParseAddress(const char* text) { return inet_addr(text); }

int NetResolveHost(const char* name, uint32_t* address) {
    const hostent* found = gethostbyname(name);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != kIPv4AddressSize ||
        found->h_addr_list[0] == nullptr) {
        return 0;
    }
    memcpy(address, found->h_addr_list[0], kIPv4AddressSize);
    return 1;
}

SocketHandle NetOpenTcpSocket() {
    SOCKET created = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (created == INVALID_SOCKET) return kInvalidSocket;
    // Not inherited: a socket of ours has no business in any program we might start.
    SetHandleInformation(reinterpret_cast<HANDLE>(created), HANDLE_FLAG_INHERIT, 0);
    return static_cast<SocketHandle>(created);
}

int NetConnect(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in record;
    memset(&record, 0, sizeof record);
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    record.sin_addr.s_addr = address;
    return connect(ToSocket(socket), reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0;
}

// Windows has no broken-pipe signal: a peer that has gone only fails the call.
int NetSend(SocketHandle socket, const char* data, int length) {
    int sent = send(ToSocket(socket), data, length, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    SetLastError(0);  // a close leaves no error of its own; report 0, not a stale code
    int got = recv(ToSocket(socket), into, capacity, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

int NetWaitReadable(SocketHandle socket, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ToSocket(socket), &readable);
    timeval timeout;
    timeout.tv_sec = timeoutMs / kMsPerSecond;
    timeout.tv_usec = (timeoutMs % kMsPerSecond) * kUsPerMs;
    // The first argument is ignored by Windows Sockets.
    int ready = select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR) return -1;
    return ready > 0 ? 1 : 0;
}

void NetClose(SocketHandle socket) { closesocket(ToSocket(socket)); }

unsigned NetLastError() { return static_cast<unsigned>(GetLastError()); }
