/*
 * Writes an IPv4 address as dotted decimal, reading its bytes in memory order.
 */
#include <stdio.h>

#include "platform/net.h"

void FormatDottedAddress(uint32_t address, char* text, size_t size) {
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address);
    snprintf(text, size, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
}
