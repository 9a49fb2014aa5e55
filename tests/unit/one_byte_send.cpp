// Kept apart from <sys/socket.h>, whose own declaration of send names its
// parameters otherwise.
#include "tests/unit/one_byte_send.h"

#include <sys/types.h>
#include <unistd.h>

int oneByteSendCalls = 0;

extern "C" ssize_t send(int fd, const void* data, size_t length, int) {
    ++oneByteSendCalls;
    return write(fd, data, length > 0 ? 1 : 0);
}
