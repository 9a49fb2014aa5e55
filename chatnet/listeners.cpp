#include "chatnet/listeners.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "chatnet/connection_script.h"

namespace {

const int kBacklog = 16;
const rlim_t kDescriptorsBeside = 32;  // standard streams, the transcript, the stop pipe, the watch
const uint32_t kStopTag = UINT32_MAX;
const int kReadyBatch = 256;
const int kNoRoomPauseMs = 10;  // out of descriptors: the backlog waits meanwhile

int Listen(const Server& server, int port) {
    int fd = socket(server.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EnableReceiveTimestamps(fd);  // inherited by accepted sockets, from their first byte
    sockaddr_storage record;
    memset(&record, 0, sizeof record);
    socklen_t size = sizeof(sockaddr_in);
    if (server.ipv6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);  // the address alone, never a mapped one
        sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(&record);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(static_cast<uint16_t>(port));
        memcpy(&six->sin6_addr, server.address6, sizeof six->sin6_addr);
        size = sizeof *six;
    } else {
        sockaddr_in* four = reinterpret_cast<sockaddr_in*>(&record);
        four->sin_family = AF_INET;
        four->sin_port = htons(static_cast<uint16_t>(port));
        four->sin_addr.s_addr = htonl(server.addressValue);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&record), size) != 0 || listen(fd, kBacklog) != 0) {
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
        if (server.kind == ServerKind::kDown) continue;
        int fd = Listen(server, port);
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

bool MakeRoomForConnections(const Scenario& scenario, std::string* error) {
    rlim_t listening = 0;
    for (const Server& server : scenario.servers) listening += server.kind == ServerKind::kDown ? 0 : 1;
    rlim_t need = 2 * listening + kDescriptorsBeside;
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= need) return true;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need) {
        limit.rlim_cur = need;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return true;
    }
    *error = "cannot serve " + std::to_string(listening) + " addresses in one process: their listeners and " +
             "connections need " + std::to_string(need) + " descriptors, and the limit is " +
             std::to_string(limit.rlim_max) + " (split them with --share)";
    return false;
}

bool ServeUntil(const std::vector<Listener>& listeners, int stopFd, long long deadlineMs, std::string* error) {
    // epoll, not poll: a wait over ten thousand listeners costs as much as one.
    int watch = epoll_create1(EPOLL_CLOEXEC);
    epoll_event entry = {};
    entry.events = EPOLLIN;
    entry.data.u32 = kStopTag;
    bool watched = watch >= 0 && epoll_ctl(watch, EPOLL_CTL_ADD, stopFd, &entry) == 0;
    for (size_t i = 0; watched && i < listeners.size(); ++i) {
        entry.data.u32 = static_cast<uint32_t>(i);
        watched = epoll_ctl(watch, EPOLL_CTL_ADD, listeners[i].fd, &entry) == 0;
    }
    if (!watched) {
        *error = std::string("cannot watch the listeners: ") + strerror(errno);
        return false;
    }
    long connections = 0;
    epoll_event ready[kReadyBatch];
    for (long long left; (left = deadlineMs - SteadyMs()) > 0;) {
        int count = epoll_wait(watch, ready, kReadyBatch, static_cast<int>(left));
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.u32 == kStopTag) return true;
            const Listener& listener = listeners[ready[i].data.u32];
            int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::thread(RunConnection, fd, std::cref(*listener.server), ++connections).detach();
            } else if (errno == EMFILE || errno == ENFILE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kNoRoomPauseMs));
            }
        }
    }
    return true;
}
