// Windows Sockets 1.1 for the client's blocking IPv4 TCP connection.
#include "platform/net.h"

#include <stdio.h>
#include <string.h>
#include <winsock.h>

#include "platform/clock.h"

namespace {

SOCKET ToSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

enum { kUsPerSecond = 1000000, kIPv4AddressSize = 4 };

// select's wait: what is left before deadlineUs, none once it has passed.
timeval TimevalUntil(uint64_t deadlineUs) {
    uint64_t now = MonotonicUs();
    uint64_t left = now < deadlineUs ? deadlineUs - now : 0;
    timeval wait;
    wait.tv_sec = static_cast<long>(left / kUsPerSecond);
    wait.tv_usec = static_cast<long>(left % kUsPerSecond);
    return wait;
}

// Non-blocking for the connect only, so that an address that drops packets
// ends at deadlineUs; a failed connect shows in the exception set.
int ConnectWithin(SOCKET socket, const sockaddr_in& record, uint64_t deadlineUs) {
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return 0;
    int result = 1;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&record), sizeof record) != 0) {
        result = 0;
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(socket, &writable);
            FD_SET(socket, &failed);
            timeval wait = TimevalUntil(deadlineUs);
            int ready = select(0, nullptr, &writable, &failed, &wait);
            int error = 0;
            int size = sizeof error;
            if (ready == 0) {
                result = kNetTimedOut;
                error = WSAETIMEDOUT;
            } else if (ready > 0 && FD_ISSET(socket, &writable)) {
                result = 1;
            } else if (ready > 0) {
                getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            } else {
                error = WSAGetLastError();
            }
            WSASetLastError(error);
        }
    }
    int saved = WSAGetLastError();
    u_long blocking = 0;
    ioctlsocket(socket, FIONBIO, &blocking);
    WSASetLastError(saved);
    return result;
}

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

int NetConnect(SocketHandle socket, uint32_t address, uint16_t port, uint64_t deadlineUs) {
    sockaddr_in record;
    memset(&record, 0, sizeof record);
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    record.sin_addr.s_addr = address;
    if (deadlineUs != 0) return ConnectWithin(ToSocket(socket), record, deadlineUs);
    return connect(ToSocket(socket), reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0;
}

// Windows has no broken-pipe signal: a peer that has gone only fails the call.
int NetSendAll(SocketHandle socket, const char* data, int length) {
    while (length > 0) {
        int sent = send(ToSocket(socket), data, length, 0);
        if (sent == SOCKET_ERROR || sent == 0) return 0;
        data += sent;
        length -= sent;
    }
    return 1;
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    WSASetLastError(0);  // a close leaves no error of its own; report 0, not a stale code
    int got = recv(ToSocket(socket), into, capacity, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

int NetWaitReadable(SocketHandle socket, uint64_t deadlineUs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ToSocket(socket), &readable);
    timeval wait = TimevalUntil(deadlineUs);
    // The first argument is ignored by Windows Sockets.
    int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) return -1;
    return ready > 0 ? 1 : 0;
}

void NetClose(SocketHandle socket) { closesocket(ToSocket(socket)); }

unsigned NetLastError() { return static_cast<unsigned>(WSAGetLastError()); }

void NetErrorText(unsigned code, char* text, size_t size) {
    if (size == 0) return;
    text[0] = '\0';
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  static_cast<DWORD>(size), nullptr);
    // The system's text ends in CR LF or a full stop and CR LF; a log line has its own end.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    if (length == 0) snprintf(text, size, "error %u", code);
}
