// Windows Sockets 1.1 for the client's TCP connections, non-blocking: IPv4 only.
#include "platform/net.h"

#include <stdio.h>
#include <string.h>
#include <winsock.h>

#include "platform/clock.h"

namespace {

SOCKET ToSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

enum { kUsPerSecond = 1000000 };

// select's wait: what is left before deadlineUs, none once it has passed.
timeval TimevalUntil(uint64_t deadlineUs) {
    uint64_t now = MonotonicUs();
    uint64_t left = now < deadlineUs ? deadlineUs - now : 0;
    timeval wait;
    wait.tv_sec = static_cast<long>(left / kUsPerSecond);
    wait.tv_usec = static_cast<long>(left % kUsPerSecond);
    return wait;
}

// One socket's select: a connect that failed shows in the exception set,
// so a wait for writing watches that too. select's result.
int SelectOne(SOCKET socket, int events, timeval* wait) {
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &readable);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    int reading = events & kNetReadable;
    int writing = events & kNetWritable;
    // The first argument is ignored by Windows Sockets; a null wait has no limit.
    return select(0, reading ? &readable : nullptr, writing ? &writable : nullptr, writing ? &failed : nullptr, wait);
}

}  // namespace

uint32_t NetParseAddress(const char* text) { return inet_addr(text); }

int NetHasIpv6() { return 0; }

int NetReadIpv6(const char*, NetAddress*) { return 0; }

SocketHandle NetOpenTcpSocket(int family) {
    if (family != 4) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return kInvalidSocket;
    }
    SOCKET created = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (created == INVALID_SOCKET) return kInvalidSocket;
    // Not inherited: a socket of ours has no business in any program we might start.
    SetHandleInformation(reinterpret_cast<HANDLE>(created), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (ioctlsocket(created, FIONBIO, &nonBlocking) != 0) {
        int saved = WSAGetLastError();
        closesocket(created);
        WSASetLastError(saved);
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(created);
}

int NetConnectStart(SocketHandle socket, const NetAddress& address, uint16_t port) {
    sockaddr_in record;
    memset(&record, 0, sizeof record);
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    memcpy(&record.sin_addr, address.bytes, sizeof record.sin_addr);
    if (connect(ToSocket(socket), reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0) return 1;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kNetInProgress : 0;
}

// Writable means connected; else the exception set holds the failure, and
// SO_ERROR its reason.
int NetConnectResult(SocketHandle socket) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(ToSocket(socket), &writable);
    timeval none = {0, 0};
    if (select(0, nullptr, &writable, nullptr, &none) > 0) return 1;
    int error = 0;
    int size = sizeof error;
    getsockopt(ToSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    WSASetLastError(error);
    return 0;
}

// Windows has no broken-pipe signal: a peer that has gone only fails the call.
int NetSend(SocketHandle socket, const char* data, int length) {
    int sent = send(ToSocket(socket), data, length, 0);
    if (sent != SOCKET_ERROR) return sent;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int NetSendAll(SocketHandle socket, const char* data, int length) {
    while (length > 0) {
        int sent = NetSend(socket, data, length);
        if (sent < 0 || (sent == 0 && NetWait(socket, kNetWritable, 0) < 0)) return 0;
        data += sent;
        length -= sent;
    }
    return 1;
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    WSASetLastError(0);  // a close leaves no error of its own; report 0, not a stale code
    int got = recv(ToSocket(socket), into, capacity, 0);
    if (got != SOCKET_ERROR) return got;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kNetWouldBlock : -1;
}

int NetWait(SocketHandle socket, int events, uint64_t deadlineUs) {
    timeval wait = TimevalUntil(deadlineUs);
    int ready = SelectOne(ToSocket(socket), events, deadlineUs != 0 ? &wait : nullptr);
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
