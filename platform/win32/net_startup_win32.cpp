// Windows Sockets must be started before the first socket call and stopped after the last.
#include "platform/net.h"

#include <winsock.h>

int NetStartup(uint16_t requested, uint16_t* granted) {
    WSADATA data;
    if (WSAStartup(requested, &data) != 0) return 0;
    *granted = data.wVersion;
    return 1;
}

void NetCleanup() { WSACleanup(); }
