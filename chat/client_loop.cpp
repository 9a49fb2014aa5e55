#include "chat/client_loop.h"

#include <new>

#include "platform/clock.h"

namespace {

const int kCapacityMax = 0xFFFF;  // a slot is the low half of a watch's tag
const int kTagSlotBits = 16;
const uint32_t kTagSlotMask = 0xFFFFu;
const uint32_t kWakeTag = kTagSlotMask;  // no slot's: a loop holds at most kCapacityMax clients

uint32_t TagOf(int slot, uint16_t generation) {
    return static_cast<uint32_t>(generation) << kTagSlotBits | static_cast<uint32_t>(slot);
}

}  // namespace

ClientLoop::~ClientLoop() {
    delete[] entries;
    delete[] freeSlots;
}

int ClientLoop::Open(int newCapacity, ClientLoopListener* newListener) {
    if (entries != nullptr || newCapacity < 1 || newCapacity > kCapacityMax || !watch.Open() ||
        !watch.OpenWake(kWakeTag))
        return 0;
    entries = new (std::nothrow) Entry[newCapacity];
    freeSlots = new (std::nothrow) int[newCapacity];
    if (entries == nullptr || freeSlots == nullptr || !wakes.Open(newCapacity)) return 0;
    for (int slot = 0; slot < newCapacity; ++slot) {
        entries[slot] = Entry{nullptr, kInvalidSocket, 0};
        freeSlots[slot] = newCapacity - 1 - slot;  // the lowest slots are used first
    }
    freeCount = newCapacity;
    capacity = newCapacity;
    listener = newListener;
    return 1;
}

int ClientLoop::Add(ChatClient* client) {
    if (freeCount == 0) return 0;
    int slot = freeSlots[--freeCount];
    entries[slot].client = client;
    ++count;
    Arm(slot);
    return 1;
}

// Watches what the client's steps wait for next, or lets it go.
void ClientLoop::Arm(int slot) {
    Entry& entry = entries[slot];
    const ChatWait* next = entry.client->NextWait();
    if (next == nullptr) {
        Settle(slot);
        return;
    }
    if (next->socket != kInvalidSocket) {
        entry.armed =
            watch.Watch(next->socket, next->events, TagOf(slot, entry.generation)) ? next->socket : kInvalidSocket;
    }
    wakes.Set(slot, next->wakeUs);
}

// A socket still watched is forgotten first: its slot may serve another
// client before the socket is closed.
void ClientLoop::Settle(int slot) {
    Entry& entry = entries[slot];
    if (entry.armed != kInvalidSocket) watch.Forget(entry.armed);
    wakes.Set(slot, 0);
    ChatClient* client = entry.client;
    entry = Entry{nullptr, kInvalidSocket, static_cast<uint16_t>(entry.generation + 1)};
    freeSlots[freeCount++] = slot;
    --count;
    listener->Settled(client);
}

void ClientLoop::StepAt(int slot, int ready) {
    entries[slot].armed = ready > 0 ? kInvalidSocket : entries[slot].armed;
    entries[slot].client->Step(ready);
    Arm(slot);
}

int ClientLoop::RunOnce(uint64_t deadlineUs) {
    uint64_t wakeUs = deadlineUs;
    int earliest = wakes.Earliest();
    if (earliest >= 0 && (wakeUs == 0 || wakes.WakeOf(earliest) < wakeUs)) wakeUs = wakes.WakeOf(earliest);
    ReadySocket ready[kSocketWatchBatch];
    int found = watch.Wait(wakeUs, ready, kSocketWatchBatch);
    if (found < 0) return -1;
    int steps = 0;
    for (int i = 0; i < found; ++i) {
        if (ready[i].tag == kWakeTag) {
            watch.TakeWake();
            continue;
        }
        int slot = static_cast<int>(ready[i].tag & kTagSlotMask);
        if (entries[slot].client == nullptr || TagOf(slot, entries[slot].generation) != ready[i].tag) continue;
        StepAt(slot, 1);
        ++steps;
    }
    return steps + StepDue();
}

// Every client whose wake time has come, earliest first.
int ClientLoop::StepDue() {
    uint64_t now = MonotonicUs();
    int steps = 0;
    for (int slot; (slot = wakes.Earliest()) >= 0 && wakes.WakeOf(slot) <= now; ++steps) {
        wakes.Set(slot, 0);
        StepAt(slot, 0);
    }
    return steps;
}

void ClientLoop::StepEvery() {
    for (int slot = 0; slot < capacity; ++slot) {
        if (entries[slot].client == nullptr) continue;
        wakes.Set(slot, 0);
        StepAt(slot, 0);
    }
}
