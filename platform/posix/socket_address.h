// Between NetAddress and the socket calls' address records, both ways: the
// client's connects, the name lookup's answers and the exporter's listen.
#ifndef PLATFORM_POSIX_SOCKET_ADDRESS_H
#define PLATFORM_POSIX_SOCKET_ADDRESS_H

#include <stdint.h>
#include <sys/socket.h>

#include "platform/net.h"

// Fills `record` for the address and port (host order); returns its size.
socklen_t NetSocketAddress(const NetAddress& address, uint16_t port, sockaddr_storage* record);
// Reads an address record of either family; nonzero when it is one.
int NetAddressOf(const sockaddr* record, NetAddress* address);

#endif
