// The list of servers a run visits, in order, and its reader for the
// command line and the environment (the servers file has its own,
// visit/servers_file.h).
#ifndef VISIT_SERVER_LIST_H
#define VISIT_SERVER_LIST_H

#include <stddef.h>

#include "visit/server_entry.h"

// Set by the build: 10,000 where many visits share a few loops (Linux), 64
// where each visit needs a thread and WinSock 1.1 a select set of its own.
enum { kServerCountMax = OPSCAN_SERVERS_MAX };

struct ServerList {
    ServerEntry entries[kServerCountMax];
    int count;
};

// Entries separated by commas or blanks (line ends included, so that a
// file's lines can be given as they are): 1, with list replaced, or 0 with
// why, the list left as it was. Null or empty text keeps the list.
int ReadServerList(const char* text, ServerList* list, char* why, size_t whySize);

// Nonzero when target is one of the list's servers (visit/server_entry.h: SameServer).
int ListsServer(const ServerList& list, const ServerEntry& target);

#endif
