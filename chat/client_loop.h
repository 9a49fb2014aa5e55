// Many clients' steps run on one thread: their sockets on one watch, their
// wake times in one heap, so that no visit waits for another. Linux only
// (platform/socket_watch.h); sized once, when opened.
#ifndef CHAT_CLIENT_LOOP_H
#define CHAT_CLIENT_LOOP_H

#include <stdint.h>

#include "chat/chat_client.h"
#include "chat/wake_heap.h"
#include "platform/socket_watch.h"

// Told of each client whose steps have nothing left to wait for.
class ClientLoopListener {
public:
    // The client has left the loop; it may begin other steps and be added again.
    virtual void Settled(ChatClient* client) = 0;

protected:
    ~ClientLoopListener() {}
};

class ClientLoop {
public:
    ClientLoop() = default;
    ~ClientLoop();

    // Room for `capacity` clients at once (1 to 65535). 1, or 0 when the
    // watch cannot be made or the room not had.
    int Open(int capacity, ClientLoopListener* listener);
    // Takes a client whose steps were begun (ChatClient::Begin...): one with
    // nothing to wait for is settled at once. 0 when the loop is full.
    int Add(ChatClient* client);
    // Clients in the loop.
    int Count() const { return count; }
    // Waits for the first ready socket or wake time, or deadlineUs
    // (MonotonicUs; 0: none), then steps every client that is due. -1 when
    // the wait failed, else how many steps were taken.
    int RunOnce(uint64_t deadlineUs);
    // Ends RunOnce's wait from another thread, at once or, raised before
    // it, as it begins. Safe from any thread once opened.
    void Wake() { watch.Wake(); }
    // Steps every client once as though its wake time had come: one whose
    // steps look for a stop or a cut sees it now, the rest wait on.
    void StepEvery();

private:
    struct Entry {
        ChatClient* client;
        SocketHandle armed;   // watched and not yet found ready
        uint16_t generation;  // tells a stale report from a fresh one
    };

    void Arm(int slot);
    void Settle(int slot);
    void StepAt(int slot, int ready);
    int StepDue();

    SocketWatch watch;
    WakeHeap wakes;
    ClientLoopListener* listener = nullptr;
    Entry* entries = nullptr;
    int* freeSlots = nullptr;  // a stack of the slots not in use
    int freeCount = 0;
    int count = 0;
    int capacity = 0;

    ClientLoop(const ClientLoop&);
    ClientLoop& operator=(const ClientLoop&);
};

#endif
