// A host name's lookup that never blocks its caller: it begins, its answer
// is waited for on a handle beside the sockets, and a caller whose time has
// run out abandons it, to end and free itself on its own (Linux: on a few
// resolver threads; the Win32 build answers at once, blocking).
#ifndef PLATFORM_NAME_LOOKUP_H
#define PLATFORM_NAME_LOOKUP_H

#include "platform/net.h"

enum { kLookupAddressesMax = 8 };  // the answer's first addresses, in the resolver's order

struct NameLookup {
    int slot;  // the platform's record of a lookup under way; -1: none
    int count;
    NetAddress found[kLookupAddressesMax];
};

// Begins looking up `name` for `family` (4 or 6; 0: both). 1 once begun or
// answered, 0 when no lookup can begin now (every record is in use).
int NameLookupBegin(NameLookup* lookup, const char* name, int family);
// Readable once the answer has come; kInvalidSocket when it is in already.
SocketHandle NameLookupHandle(const NameLookup& lookup);
// 1 once the answer is in (count: how many addresses, 0 for none), 0 while
// the lookup goes on.
int NameLookupTake(NameLookup* lookup);
// Lets a lookup under way go; nothing of it is read again.
void NameLookupAbandon(NameLookup* lookup);

#endif
