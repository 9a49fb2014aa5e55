// The flood a busy channel sends: user and join lines, none an operator,
// then one operator line that ends the client's visit.
#ifndef BENCH_FLOOD_PAYLOAD_H
#define BENCH_FLOOD_PAYLOAD_H

#include <stddef.h>

#include <string>

struct FloodPayload {
    std::string bytes;
    size_t lineCount;  // LF-ended lines in bytes, the operator line included
};

// At least minimumBytes of non-operator lines, then the operator line.
FloodPayload MakeFloodPayload(size_t minimumBytes);

#endif
