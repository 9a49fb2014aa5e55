#include "platform/posix/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

socklen_t NetSocketAddress(const NetAddress& address, uint16_t port, sockaddr_storage* record) {
    memset(record, 0, sizeof *record);
    if (address.family == 6) {
        sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(record);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(port);
        memcpy(&six->sin6_addr, address.bytes, sizeof six->sin6_addr);
        return sizeof *six;
    }
    sockaddr_in* four = reinterpret_cast<sockaddr_in*>(record);
    four->sin_family = AF_INET;
    four->sin_port = htons(port);
    memcpy(&four->sin_addr, address.bytes, sizeof four->sin_addr);
    return sizeof *four;
}

int NetAddressOf(const sockaddr* record, NetAddress* address) {
    memset(address, 0, sizeof *address);
    if (record->sa_family == AF_INET6) {
        address->family = 6;
        memcpy(address->bytes, &reinterpret_cast<const sockaddr_in6*>(record)->sin6_addr, sizeof(in6_addr));
        return 1;
    }
    if (record->sa_family == AF_INET) {
        address->family = 4;
        memcpy(address->bytes, &reinterpret_cast<const sockaddr_in*>(record)->sin_addr, sizeof(in_addr));
        return 1;
    }
    return 0;
}
