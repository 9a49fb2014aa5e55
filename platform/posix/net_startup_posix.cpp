// POSIX sockets need no start-up: grant whatever version is asked for.
#include "platform/net.h"

int NetStartup(uint16_t requested, uint16_t* granted) {
    *granted = requested;
    return 1;
}

void NetCleanup() {}
