// Lookups through getaddrinfo_a, whose own threads do the work: each ends
// by waking its record's eventfd, or, abandoned, by freeing the record.
// The records are a fixed table, kept from lookup to lookup.
#include "platform/name_lookup.h"

#include <netdb.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/socket_address.h"

namespace {

enum { kLookupSlots = 256, kNameBytes = 254 };

enum SlotState { kSlotFree, kSlotRunning, kSlotAnswered, kSlotAbandoned };

struct LookupSlot {
    std::atomic<int> state;
    int wake;      // an eventfd, made on first use and kept
    int wakeMade;  // ... once it is
    char name[kNameBytes];
    addrinfo hints;
    gaicb request;
    gaicb* requests[1];
    sigevent notify;
};

LookupSlot slots[kLookupSlots];

void Release(LookupSlot* slot) {
    if (slot->request.ar_result != nullptr) freeaddrinfo(slot->request.ar_result);
    slot->request.ar_result = nullptr;
    uint64_t count = 0;
    while (slot->wakeMade && read(slot->wake, &count, sizeof count) > 0) {
    }
    slot->state.store(kSlotFree);
}

// Runs on a thread of the library's once the answer is in.
void Answered(sigval value) {
    LookupSlot* slot = static_cast<LookupSlot*>(value.sival_ptr);
    int running = kSlotRunning;
    if (slot->state.compare_exchange_strong(running, kSlotAnswered)) {
        uint64_t one = 1;
        if (write(slot->wake, &one, sizeof one) < 0) {
            // The count only wakes a waiter; Take reads the state, not the count.
        }
        return;
    }
    Release(slot);  // abandoned: nobody will read it
}

// A free record, taken; nullptr when every one is in use.
LookupSlot* TakeSlot() {
    for (LookupSlot& slot : slots) {
        int free = kSlotFree;
        if (slot.state.compare_exchange_strong(free, kSlotRunning)) return &slot;
    }
    return nullptr;
}

int FamilyHint(int family) {
    if (family == 4) return AF_INET;
    return family == 6 ? AF_INET6 : AF_UNSPEC;
}

void Ask(LookupSlot* slot, const char* name, int family) {
    snprintf(slot->name, sizeof slot->name, "%s", name);
    memset(&slot->hints, 0, sizeof slot->hints);
    slot->hints.ai_family = FamilyHint(family);
    slot->hints.ai_socktype = SOCK_STREAM;
    memset(&slot->request, 0, sizeof slot->request);
    slot->request.ar_name = slot->name;
    slot->request.ar_request = &slot->hints;
    slot->requests[0] = &slot->request;
    memset(&slot->notify, 0, sizeof slot->notify);
    slot->notify.sigev_notify = SIGEV_THREAD;
    slot->notify.sigev_notify_function = Answered;
    slot->notify.sigev_value.sival_ptr = slot;
}

}  // namespace

int NameLookupBegin(NameLookup* lookup, const char* name, int family) {
    lookup->slot = -1;
    lookup->count = 0;
    LookupSlot* slot = TakeSlot();
    if (slot == nullptr) return 0;
    if (!slot->wakeMade) {
        slot->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        slot->wakeMade = slot->wake >= 0;
    }
    Ask(slot, name, family);
    if (!slot->wakeMade || getaddrinfo_a(GAI_NOWAIT, slot->requests, 1, &slot->notify) != 0) {
        slot->state.store(kSlotFree);  // answered at once: nothing found
        return 1;
    }
    lookup->slot = static_cast<int>(slot - slots);
    return 1;
}

SocketHandle NameLookupHandle(const NameLookup& lookup) {
    return lookup.slot < 0 ? kInvalidSocket : slots[lookup.slot].wake;
}

int NameLookupTake(NameLookup* lookup) {
    if (lookup->slot < 0) return 1;
    LookupSlot* slot = &slots[lookup->slot];
    if (slot->state.load() != kSlotAnswered) return 0;
    for (const addrinfo* one = slot->request.ar_result; one != nullptr && lookup->count < kLookupAddressesMax;
         one = one->ai_next) {
        if (NetAddressOf(one->ai_addr, &lookup->found[lookup->count])) ++lookup->count;
    }
    Release(slot);
    lookup->slot = -1;
    return 1;
}

void NameLookupAbandon(NameLookup* lookup) {
    if (lookup->slot < 0) return;
    LookupSlot* slot = &slots[lookup->slot];
    lookup->slot = -1;
    int running = kSlotRunning;
    if (!slot->state.compare_exchange_strong(running, kSlotAbandoned)) Release(slot);
}
