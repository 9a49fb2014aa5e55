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

// Its entries are held in room made when the list is read, sized by it,
// and freed with the list; a copy makes room of its own.
struct ServerList {
    ServerEntry* entries = nullptr;
    int count = 0;

    ServerList() = default;
    // Entries held elsewhere, which the list never frees.
    ServerList(ServerEntry* held, int heldCount) : entries(held), count(heldCount) {}
    ServerList(const ServerList& other) { *this = other; }
    ServerList& operator=(const ServerList& other);
    ~ServerList() { delete[] own; }

    ServerEntry* own = nullptr;  // the room the list made, if any: ServerListBuilder's
};

// The entries a reader takes, in room that doubles as they come: what the
// list's length sizes is made while the list is read, at the start.
class ServerListBuilder {
public:
    ServerListBuilder() = default;
    ~ServerListBuilder() { delete[] entries_; }
    // Where the next entry is read into: nullptr once kServerCountMax are
    // in (Full says so) or no room could be had.
    ServerEntry* Next();
    // The entry read into Next's room is the list's.
    void Keep() { ++count_; }
    int Count() const { return count_; }
    int Full() const { return count_ == kServerCountMax; }
    // The list takes the entries (its own are freed); the builder is empty.
    void HandTo(ServerList* list);

private:
    ServerEntry* entries_ = nullptr;
    int count_ = 0;
    int room_ = 0;

    ServerListBuilder(const ServerListBuilder&);
    ServerListBuilder& operator=(const ServerListBuilder&);
};

// Why Next gave no room.
void SayNoRoom(const ServerListBuilder& servers, char* why, size_t whySize);

// Entries separated by commas or blanks (line ends included, so that a
// file's lines can be given as they are): 1, with list replaced, or 0 with
// why, the list left as it was. Null or empty text keeps the list.
int ReadServerList(const char* text, ServerList* list, char* why, size_t whySize);

// Nonzero when target is one of the list's servers (visit/server_entry.h: SameServer).
int ListsServer(const ServerList& list, const ServerEntry& target);

#endif
