// Reads one entry of a server list: HOST or HOST:PORT.
#ifndef CLI_SERVER_ENTRY_H
#define CLI_SERVER_ENTRY_H

#include <stddef.h>

#include "visit/settings.h"

// Reads the `length` bytes at `text` into entry. HOST is a dotted IPv4
// address or a host name; PORT is 1 to 65535 and defaults to the chat port.
// Returns 0 and says why in `why` when the entry is neither.
int ReadServerEntry(const char* text, size_t length, ServerEntry* entry, char* why, size_t whySize);

#endif
