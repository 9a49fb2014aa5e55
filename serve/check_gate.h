// At most a few password checks at once: bcrypt takes a core for as long as
// its cost says, and a flood of wrong passwords must leave the others some.
#ifndef SERVE_CHECK_GATE_H
#define SERVE_CHECK_GATE_H

#include <condition_variable>
#include <mutex>

class CheckGate {
public:
    explicit CheckGate(int capacity = 1) : free_(capacity) {}
    // Before any check; not while one runs.
    void SetCapacity(int capacity) { free_ = capacity; }
    // 1 once a place is taken, waiting up to waitMs for one; else 0.
    int Enter(unsigned waitMs);
    // Gives back a place Enter took.
    void Leave();

private:
    std::mutex lock_;
    std::condition_variable freed_;
    int free_;
};

#endif
