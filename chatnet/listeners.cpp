/*
 * Opens a listening socket for each server that is not down, then waits on all of them with poll
 * and starts a detached thread for each accepted connection. OpenListeners must run first, and the
 * Scenario must outlive the connections, since listeners and threads point into it.
 */
#include "chatnet/listeners.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#include "chatnet/connection_script.h"

namespace {

const int kBacklog = 16;

int Listen(uint32_t address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EnableReceiveTimestamps(fd);  // inherited by accepted sockets, from their first byte
    sockaddr_in record;
    memset(&record, 0, sizeof record);
    record.sin_family = AF_INET;
    record.sin_port = htons(static_cast<uint16_t>(port));
    record.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&record), sizeof record) != 0 || listen(fd, kBacklog) != 0) {
        // close may change errno, and OpenListeners still builds its message from it.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

long long SteadyMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

bool OpenListeners(const Scenario& scenario, int port, std::vector<Listener>* listeners, std::string* error) {
    for (const Server& server : scenario.servers) {
        // With no socket on the port, a connection to this address finds nobody listening.
        if (server.kind == ServerKind::kDown) continue;
        int fd = Listen(server.addressValue, port);
        if (fd < 0) {
            *error = "cannot listen on " + server.address + " port " + std::to_string(port) + ": " + strerror(errno);
            for (const Listener& open : *listeners) close(open.fd);
            listeners->clear();
            return false;
        }
        listeners->push_back(Listener{fd, &server});
    }
    return true;
}

void ServeUntil(const std::vector<Listener>& listeners, int stopFd, long long deadlineMs) {
    std::vector<pollfd> entries;
    // The stop descriptor comes first, so entries[i] belongs to listeners[i - 1].
    entries.push_back(pollfd{stopFd, POLLIN, 0});
    for (const Listener& listener : listeners) entries.push_back(pollfd{listener.fd, POLLIN, 0});
    long connections = 0;
    for (;;) {
        // Worked out anew each round, so interruptions and accepted connections do not extend the
        // deadline. It is a time on the SteadyMs clock.
        long long left = deadlineMs - SteadyMs();
        if (left <= 0) return;
        int ready = poll(entries.data(), entries.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return;
        // A timeout or a signal goes round again, where the checks above decide whether to return.
        if (ready <= 0) continue;
        if (entries[0].revents != 0) return;
        for (size_t i = 1; i < entries.size(); ++i) {
            if ((entries[i].revents & POLLIN) == 0) continue;
            int fd = accept4(entries[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The thread takes over fd and closes it at the end of the script. Numbers run from 1
            // across all servers, and cref passes the Server itself, not a copy, which the
            // per-server count depends on.
            std::thread(RunConnection, fd, std::cref(*listeners[i - 1].server), ++connections).detach();
        }
    }
}
