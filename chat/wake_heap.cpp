#include "chat/wake_heap.h"

#include <new>

WakeHeap::~WakeHeap() {
    delete[] wakeUs;
    delete[] at;
    delete[] heap;
}

int WakeHeap::Open(int capacity) {
    if (wakeUs != nullptr || capacity < 1) return 0;
    wakeUs = new (std::nothrow) uint64_t[capacity]();
    at = new (std::nothrow) int[capacity];
    heap = new (std::nothrow) int[capacity];
    return wakeUs != nullptr && at != nullptr && heap != nullptr;
}

void WakeHeap::Set(int slot, uint64_t newWakeUs) {
    if (newWakeUs == 0) {
        Remove(slot);
        return;
    }
    uint64_t before = wakeUs[slot];
    wakeUs[slot] = newWakeUs;
    if (before == 0) {
        at[slot] = count;
        heap[count++] = slot;
        Up(at[slot]);
    } else if (newWakeUs < before) {
        Up(at[slot]);
    } else {
        Down(at[slot]);
    }
}

// The last slot takes the place of the one removed, and moves from there.
void WakeHeap::Remove(int slot) {
    if (wakeUs[slot] == 0) return;
    wakeUs[slot] = 0;
    int place = at[slot];
    int last = heap[--count];
    if (last == slot) return;
    heap[place] = last;
    at[last] = place;
    Up(place);
    Down(at[last]);
}

void WakeHeap::Up(int place) {
    while (place > 0 && Before(place, (place - 1) / 2)) {
        Swap(place, (place - 1) / 2);
        place = (place - 1) / 2;
    }
}

void WakeHeap::Down(int place) {
    for (;;) {
        int least = place;
        for (int child = 2 * place + 1; child <= 2 * place + 2 && child < count; ++child) {
            if (Before(child, least)) least = child;
        }
        if (least == place) return;
        Swap(place, least);
        place = least;
    }
}

void WakeHeap::Swap(int a, int b) {
    int slot = heap[a];
    heap[a] = heap[b];
    heap[b] = slot;
    at[heap[a]] = a;
    at[heap[b]] = b;
}
