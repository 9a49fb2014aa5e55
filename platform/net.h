// Sockets for one blocking IPv4 TCP client, behind calls that read the same
// on every platform. Results follow the client's rule where they are flags
// (nonzero: success); counts keep the socket convention (-1: error).
#ifndef PLATFORM_NET_H
#define PLATFORM_NET_H

#include <stddef.h>
#include <stdint.h>

typedef intptr_t SocketHandle;
const SocketHandle kInvalidSocket = -1;

// Starts the socket library, asking for version `requested` (0x0101 for 1.1).
// Returns nonzero on success and stores the version granted in *granted.
int NetStartup(uint16_t requested, uint16_t* granted);
void NetCleanup();

// Converts a dotted address without checking it; the error value passes through.
uint32_t NetParseAddress(const char* text);
// Looks up a host name; nonzero and its first IPv4 address on success.
// Real servers have names; the timeout does not bound the lookup.
int NetResolveHost(const char* name, uint32_t* address);

// Both addresses are in network byte order, the port in host order.
SocketHandle NetOpenTcpSocket();
// Deadlines are MonotonicUs times (platform/clock.h), so that a caller
// counts one timeout on one clock and every wait ends where it must.
// 1 once connected, 0 when the connect failed, kNetTimedOut when deadlineUs
// (0: none) came first. The socket is left blocking either way.
const int kNetTimedOut = -1;
int NetConnect(SocketHandle socket, uint32_t address, uint16_t port, uint64_t deadlineUs);
// Nonzero once all `length` bytes are sent; a short send is retried, and a
// peer that has gone makes it fail, never kills the process.
int NetSendAll(SocketHandle socket, const char* data, int length);
// Bytes received, 0 when the peer closed, -1 on error; a signal does not end it.
int NetRecv(SocketHandle socket, char* into, int capacity);
// 1 when readable, 0 once deadlineUs has come, -1 on error.
int NetWaitReadable(SocketHandle socket, uint64_t deadlineUs);
void NetClose(SocketHandle socket);

// The error code the last failed socket call left.
unsigned NetLastError();
// The system's words for an error code from NetLastError, cut to size.
void NetErrorText(unsigned code, char* text, size_t size);

#endif
