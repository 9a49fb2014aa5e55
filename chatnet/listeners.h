// The listening sockets, one per server that is not down.
#ifndef CHATNET_LISTENERS_H
#define CHATNET_LISTENERS_H

#include <string>
#include <vector>

#include "chatnet/scenario.h"

struct Listener {
    int fd;
    const Server* server;
};

// Raises the descriptor limit to what the listeners and one connection to
// each at once need; false, with why in *error, when the hard limit is lower.
bool MakeRoomForConnections(const Scenario& scenario, std::string* error);

// Binds every server that is not down on the port. False, with a message
// naming the address in *error, when one cannot be bound; none stay open then.
bool OpenListeners(const Scenario& scenario, int port, std::vector<Listener>* listeners, std::string* error);

// Accepts on every listener and starts a thread per connection, until stopFd
// becomes readable or the deadline (steady clock, ms) passes. False, with
// why in *error, when the listeners cannot be watched.
bool ServeUntil(const std::vector<Listener>& listeners, int stopFd, long long deadlineMs, std::string* error);

long long SteadyMs();

#endif
