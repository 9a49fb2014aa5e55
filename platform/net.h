// Sockets for TCP clients of either family (the Win32 build: IPv4 only),
// behind calls that read the same on every platform. A socket is non-blocking from the start: every wait is the
// caller's, NetWait for one socket (platform/socket_watch.h for many).
// Results follow the client's rule where they are flags (nonzero:
// success); counts keep the socket convention (-1: error).
#ifndef PLATFORM_NET_H
#define PLATFORM_NET_H

#include <stddef.h>
#include <stdint.h>

typedef intptr_t SocketHandle;
const SocketHandle kInvalidSocket = -1;

// What a wait watches a socket for; an error or a hang-up counts as both.
enum { kNetReadable = 1, kNetWritable = 2 };

const int kNetInProgress = 2;   // a connect goes on: wait for kNetWritable
const int kNetWouldBlock = -2;  // nothing to read yet

enum { kNetAddressBytes = 16 };

// An address of either family; an IPv4 one keeps its four bytes first.
// Bytes are in network order.
struct NetAddress {
    int family;  // 4 or 6; 0: none
    uint8_t bytes[kNetAddressBytes];
};

// Starts the socket library, asking for version `requested` (0x0101 for 1.1).
// Returns nonzero on success and stores the version granted in *granted.
int NetStartup(uint16_t requested, uint16_t* granted);
void NetCleanup();

// Converts a dotted address without checking it; the error value passes through.
uint32_t NetParseAddress(const char* text);
// Nonzero where the build speaks IPv6; the Win32 build's WinSock 1.1 does not.
int NetHasIpv6();
// Reads an IPv6 address in any text form inet_pton takes (no zone index);
// nonzero on success.
int NetReadIpv6(const char* text, NetAddress* address);

// A socket for an address of `family` (4 or 6).
SocketHandle NetOpenTcpSocket(int family);
// The port is in host order. 1 once connected, kNetInProgress while the
// connect goes on (its end is NetConnectResult's once the socket is
// writable), 0 when it failed.
int NetConnectStart(SocketHandle socket, const NetAddress& address, uint16_t port);
// How a connect under way ended, asked once a wait found its socket ready:
// 1, or 0 with NetLastError saying why.
int NetConnectResult(SocketHandle socket);
// Bytes sent, perhaps fewer than `length` (0: no room now), -1 on error; a
// peer that has gone makes it fail, never kills the process.
int NetSend(SocketHandle socket, const char* data, int length);
// Nonzero once all `length` bytes are sent, waiting while there is no room.
int NetSendAll(SocketHandle socket, const char* data, int length);
// Bytes received, 0 when the peer closed, kNetWouldBlock when nothing has
// come, -1 on error; a signal does not end it.
int NetRecv(SocketHandle socket, char* into, int capacity);
// Waits for `events` on the socket until deadlineUs (a MonotonicUs time,
// platform/clock.h; 0: no limit), so that a caller counts one timeout on one
// clock: 1 when ready, 0 once the deadline has come, -1 on error.
int NetWait(SocketHandle socket, int events, uint64_t deadlineUs);
void NetClose(SocketHandle socket);

// The error code the last failed socket call left.
unsigned NetLastError();
// The system's words for an error code from NetLastError, cut to size.
void NetErrorText(unsigned code, char* text, size_t size);

#endif
