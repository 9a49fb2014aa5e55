// The wake times of many slots, earliest first: a binary heap that knows
// where each slot sits, so that a slot's time moves in place. Sized once.
#ifndef CHAT_WAKE_HEAP_H
#define CHAT_WAKE_HEAP_H

#include <stdint.h>

class WakeHeap {
public:
    WakeHeap() = default;
    ~WakeHeap();

    // Room for slots 0 to capacity - 1. 1, or 0 when the room cannot be had.
    int Open(int capacity);
    // The slot's wake time from now on; 0: it has none.
    void Set(int slot, uint64_t wakeUs);
    // The slot with the earliest time, or -1 when none has one.
    int Earliest() const { return count > 0 ? heap[0] : -1; }
    uint64_t WakeOf(int slot) const { return wakeUs[slot]; }

private:
    void Remove(int slot);
    void Up(int place);
    void Down(int place);
    void Swap(int a, int b);
    int Before(int a, int b) const { return wakeUs[heap[a]] < wakeUs[heap[b]]; }

    uint64_t* wakeUs = nullptr;  // by slot; 0: not in the heap
    int* at = nullptr;           // by slot: its place in heap
    int* heap = nullptr;         // slots, earliest first
    int count = 0;

    WakeHeap(const WakeHeap&);
    WakeHeap& operator=(const WakeHeap&);
};

#endif
