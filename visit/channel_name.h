// The channel a visit joins, and the one check of it: for the operand, the
// word read from standard input and a probe's parameter alike.
#ifndef VISIT_CHANNEL_NAME_H
#define VISIT_CHANNEL_NAME_H

#include <stddef.h>

enum { kChannelSize = 100 };  // at most 99 bytes

// Nonzero when the channel can be joined as given: 1 to 99 bytes and no
// control byte, so it cannot put a second line on the wire.
int CheckChannel(const char* channel, char* why, size_t whySize);

#endif
