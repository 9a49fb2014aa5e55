// One entry of a server list, HOST, HOST:PORT, [ADDR]:PORT, [ADDR] or a
// bare IPv6 ADDR, and the one reader of it:
// the command line's list, the servers file, --listen and a probe's target
// are all read here.
#ifndef VISIT_SERVER_ENTRY_H
#define VISIT_SERVER_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#include "chat/chat_protocol.h"
#include "platform/net.h"

enum { kHostNameMax = 253 };

struct ServerEntry {
    char text[kServerFieldSize];  // as written, HOST:PORT with its NUL: how messages name the server
    char host[kHostNameMax + 1];  // a name, a dotted address, or an IPv6 address without its brackets
    uint16_t port;
    NetAddress address;  // the entry's address where it is one; family 0 for a name
};

// Reads the `length` bytes at `text` into entry. HOST is a dotted IPv4
// address or a host name, ADDR an IPv6 address in any form inet_pton reads
// (a bare one is never HOST:PORT); PORT is 1 to 65535 and defaults to the
// chat port. Returns 0 and says why in `why` when the entry is none of them.
int ReadServerEntry(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize);

// Nonzero when the entry can be visited over `family` alone (4 or 6; 0:
// either): a name always can, an address only over its own family. Else 0
// and why.
int EntryFitsFamily(const ServerEntry& entry, int family, char* why, size_t whySize);

// Nonzero when both are the same address, an IPv4-mapped IPv6 address
// being the IPv4 address it maps.
int SameAddress(const NetAddress& a, const NetAddress& b);

// Nonzero when both name the same server: the same host (names compared
// without regard to case, addresses as addresses) and the same port,
// however each was written.
int SameServer(const ServerEntry& a, const ServerEntry& b);

#endif
