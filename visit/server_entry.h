// One entry of a server list, HOST or HOST:PORT, and the one reader of it:
// the command line's list, the servers file, --listen and a probe's target
// are all read here.
#ifndef VISIT_SERVER_ENTRY_H
#define VISIT_SERVER_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#include "chat/chat_protocol.h"

enum { kHostNameMax = 253 };

struct ServerEntry {
    char text[kServerFieldSize];  // as written, HOST:PORT with its NUL: how messages name the server
    char host[kHostNameMax + 1];
    uint16_t port;
};

// Reads the `length` bytes at `text` into entry. HOST is a dotted IPv4
// address or a host name; PORT is 1 to 65535 and defaults to the chat port.
// Returns 0 and says why in `why` when the entry is neither.
int ReadServerEntry(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize);

// Nonzero when both name the same server: the same host (names compared
// without regard to case) and the same port, however each was written.
int SameServer(const ServerEntry& a, const ServerEntry& b);

#endif
