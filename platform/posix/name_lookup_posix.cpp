// Lookups on a few resolver threads of our own, each running the blocking
// getaddrinfo: a lookup's record is queued, and its answer wakes the
// record's eventfd, or, abandoned, frees the record. The records and the
// queue are a fixed table, kept from lookup to lookup; the threads start
// with the first lookup and wait for the next ever after.
#include "platform/name_lookup.h"

#include <netdb.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/socket_address.h"

namespace {

enum { kLookupSlots = 256, kNameBytes = 254, kResolverThreads = 4 };

enum SlotState { kSlotFree, kSlotRunning, kSlotAnswered, kSlotAbandoned };

struct LookupSlot {
    std::atomic<int> state;
    int wake;      // an eventfd, made on first use and kept
    int wakeMade;  // ... once it is
    char name[kNameBytes];
    int family;
    addrinfo* found;
};

LookupSlot slots[kLookupSlots];

// The records waiting for a resolver thread, oldest first; each is queued at most once.
pthread_mutex_t queueLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t queued = PTHREAD_COND_INITIALIZER;
int queue[kLookupSlots];
int queueFirst = 0;
int queueCount = 0;
int resolvers = 0;  // threads started; under queueLock

void Release(LookupSlot* slot) {
    if (slot->found != nullptr) freeaddrinfo(slot->found);
    slot->found = nullptr;
    uint64_t count = 0;
    while (slot->wakeMade && read(slot->wake, &count, sizeof count) > 0) {
    }
    slot->state.store(kSlotFree);
}

int FamilyHint(int family) {
    if (family == 4) return AF_INET;
    return family == 6 ? AF_INET6 : AF_UNSPEC;
}

// Looks the record's name up, then hands the answer over or, abandoned, lets it go.
void Resolve(LookupSlot* slot) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = FamilyHint(slot->family);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(slot->name, nullptr, &hints, &found) != 0) found = nullptr;
    slot->found = found;
    int running = kSlotRunning;
    if (slot->state.compare_exchange_strong(running, kSlotAnswered)) {
        uint64_t one = 1;
        if (slot->wakeMade && write(slot->wake, &one, sizeof one) < 0) {
            // The count only wakes a waiter; Take reads the state, not the count.
        }
        return;
    }
    Release(slot);  // abandoned: nobody will read it
}

void* ResolveQueued(void*) {
    for (;;) {
        pthread_mutex_lock(&queueLock);
        while (queueCount == 0) pthread_cond_wait(&queued, &queueLock);
        int index = queue[queueFirst];
        queueFirst = (queueFirst + 1) % kLookupSlots;
        --queueCount;
        pthread_mutex_unlock(&queueLock);
        Resolve(&slots[index]);
    }
    return nullptr;
}

// Queues the record, starting the resolver threads with the first; 0 when
// none could start (the caller then looks the name up itself).
int Queue(int index) {
    pthread_mutex_lock(&queueLock);
    while (resolvers < kResolverThreads) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, ResolveQueued, nullptr) != 0) break;
        pthread_detach(thread);
        ++resolvers;
    }
    int running = resolvers > 0;
    if (running) {
        queue[(queueFirst + queueCount) % kLookupSlots] = index;
        ++queueCount;
        pthread_cond_signal(&queued);
    }
    pthread_mutex_unlock(&queueLock);
    return running;
}

// A free record, taken; nullptr when every one is in use.
LookupSlot* TakeSlot() {
    for (LookupSlot& slot : slots) {
        int free = kSlotFree;
        if (slot.state.compare_exchange_strong(free, kSlotRunning)) return &slot;
    }
    return nullptr;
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
    snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->family = family;
    slot->found = nullptr;
    lookup->slot = static_cast<int>(slot - slots);
    if (!slot->wakeMade || !Queue(lookup->slot)) Resolve(slot);  // no thread to wait for: answered at once
    return 1;
}

SocketHandle NameLookupHandle(const NameLookup& lookup) {
    return lookup.slot < 0 || !slots[lookup.slot].wakeMade ? kInvalidSocket : slots[lookup.slot].wake;
}

int NameLookupTake(NameLookup* lookup) {
    if (lookup->slot < 0) return 1;
    LookupSlot* slot = &slots[lookup->slot];
    if (slot->state.load() != kSlotAnswered) return 0;
    for (const addrinfo* one = slot->found; one != nullptr && lookup->count < kLookupAddressesMax; one = one->ai_next) {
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
