// WinSock 1.1 has only the blocking lookup, of IPv4 names: it is answered
// before NameLookupBegin returns.
#include <string.h>
#include <winsock.h>

#include "platform/name_lookup.h"

int NameLookupBegin(NameLookup* lookup, const char* name, int family) {
    lookup->slot = -1;
    lookup->count = 0;
    const hostent* found = family == 6 ? nullptr : gethostbyname(name);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4) return 1;
    for (int i = 0; i < kLookupAddressesMax && found->h_addr_list[i] != nullptr; ++i) {
        NetAddress* address = &lookup->found[lookup->count++];
        memset(address, 0, sizeof *address);
        address->family = 4;
        memcpy(address->bytes, found->h_addr_list[i], 4);
    }
    return 1;
}

SocketHandle NameLookupHandle(const NameLookup&) { return kInvalidSocket; }

int NameLookupTake(NameLookup*) { return 1; }

void NameLookupAbandon(NameLookup*) {}
