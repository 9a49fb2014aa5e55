// A link-time stand-in for the platform's sockets: one scripted connection
// whose reads hand out a byte stream in cuts that the caller chooses.
#ifndef FUZZ_SCRIPTED_NET_H
#define FUZZ_SCRIPTED_NET_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/net.h"

const SocketHandle kScriptedSocket = 7;

struct ScriptedRead {
    int size;        // at most this many bytes in this read (1 or more)
    int waitResult;  // what the wait before this read reports: 1, 0 (quiet second) or -1 (failed)
};

// Starts a new connection: reads follow `reads` in turn (cycling), and the
// stream's end is reported as a close. An empty `reads` gives all that is asked.
void ScriptNet(const uint8_t* stream, size_t size, const std::vector<ScriptedRead>& reads);

// Nonzero once the stream's end was reported.
int ScriptedStreamEnded();

#endif
