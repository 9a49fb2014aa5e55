// One accepted connection, run through its server's script.
#ifndef CHATNET_CONNECTION_SCRIPT_H
#define CHATNET_CONNECTION_SCRIPT_H

#include "chatnet/scenario.h"

// Runs the server's script on the connected socket fd, recording everything
// under the connection's number, and closes fd. Blocks until the script ends.
void RunConnection(int fd, const Server& server, long number);

// Asks the kernel to time-stamp received data on fd (the transcript's times).
void EnableReceiveTimestamps(int fd);

#endif
