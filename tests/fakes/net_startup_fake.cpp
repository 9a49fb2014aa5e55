// A socket library whose start-up fails, or grants another version, so the
// driver's exit-1 paths can run on a system whose start-up never fails.
#include "platform/net.h"

int NetStartup(uint16_t, uint16_t* granted) {
#if defined(FAKE_STARTUP_FAILS)
    *granted = 0;
    return 0;
#else
    *granted = 0x0202;
    return 1;
#endif
}

void NetCleanup() {}
