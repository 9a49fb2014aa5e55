#include "platform/pause.h"

#include <errno.h>
#include <time.h>

void PauseMs(unsigned milliseconds) {
    timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal must not shorten the pause; nanosleep leaves what remains.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
