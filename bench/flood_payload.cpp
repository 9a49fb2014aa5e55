/*
 * Fills one string with numbered user and join lines until the wanted size is reached, then adds
 * the single operator line and counts it too. The content depends only on minimumBytes, so equal
 * sizes give equal floods.
 */
#include "bench/flood_payload.h"

#include <stdio.h>

namespace {

// Flags that are no operator: the client must read on past every one.
const char* const kPlainFlags[] = {"0000", "0010", "0006", "0001"};
const int kPlainFlagCount = sizeof kPlainFlags / sizeof kPlainFlags[0];

}  // namespace

FloodPayload MakeFloodPayload(size_t minimumBytes) {
    FloodPayload payload;
    // The extra room holds the last line's overshoot and the operator line without another
    // reallocation.
    payload.bytes.reserve(minimumBytes + 4096);
    payload.lineCount = 0;
    char line[128];
    // Flags repeat every 4 lines and joins come every third, so i = 2 gives "1002 JOIN
    // visitor00002 0006". A minimum of 0 skips the loop and leaves the operator line alone.
    for (unsigned i = 0; payload.bytes.size() < minimumBytes; ++i) {
        const char* flags = kPlainFlags[i % kPlainFlagCount];
        if (i % 3 == 2) {
            snprintf(line, sizeof line, "1002 JOIN visitor%05u %s\r\n", i % 100000u, flags);
        } else {
            snprintf(line, sizeof line, "1001 USER member%05u %s\r\n", i % 100000u, flags);
        }
        payload.bytes += line;
        ++payload.lineCount;
    }
    payload.bytes += "1001 USER the_operator 0012\r\n";
    ++payload.lineCount;
    return payload;
}
