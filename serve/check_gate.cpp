/*
 * Counts free places under a mutex: Enter waits a bounded time for one, Leave returns it and wakes
 * one waiter.
 */
#include "serve/check_gate.h"

#include <chrono>

int CheckGate::Enter(unsigned waitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!freed_.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return free_ > 0; })) return 0;
    --free_;
    return 1;
}

void CheckGate::Leave() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++free_;
    }
    freed_.notify_one();
}
