// epoll, armed once per wait (EPOLLONESHOT): a socket whose visit then
// waits for the time alone, such as the pause before the join, is not
// reported again, whatever its peer does meanwhile.
#include <errno.h>
#include <stdint.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/posix/wait_ms.h"
#include "platform/socket_watch.h"

namespace {

uint32_t EpollEvents(int events) {
    uint32_t wanted = EPOLLONESHOT;
    if (events & kNetReadable) wanted |= EPOLLIN;
    if (events & kNetWritable) wanted |= EPOLLOUT;
    return wanted;
}

int NetEvents(uint32_t events) {
    if (events & (EPOLLERR | EPOLLHUP)) return kNetReadable | kNetWritable;
    int found = 0;
    if (events & EPOLLIN) found |= kNetReadable;
    if (events & EPOLLOUT) found |= kNetWritable;
    return found;
}

}  // namespace

SocketWatch::~SocketWatch() {
    if (wake >= 0) close(wake);
    if (watch >= 0) close(watch);
}

int SocketWatch::Open() {
    if (watch < 0) watch = epoll_create1(EPOLL_CLOEXEC);
    return watch >= 0;
}

int SocketWatch::Watch(SocketHandle socket, int events, uint32_t tag) {
    epoll_event entry = {};
    entry.events = EpollEvents(events);
    entry.data.u32 = tag;
    int fd = static_cast<int>(socket);
    // Changed when watched before, else added: a socket's first wait and its
    // descriptor's reuse after a close look the same from here.
    if (epoll_ctl(watch, EPOLL_CTL_MOD, fd, &entry) == 0) return 1;
    return errno == ENOENT && epoll_ctl(watch, EPOLL_CTL_ADD, fd, &entry) == 0;
}

int SocketWatch::Forget(SocketHandle socket) {
    return epoll_ctl(watch, EPOLL_CTL_DEL, static_cast<int>(socket), nullptr) == 0;
}

int SocketWatch::Wait(uint64_t deadlineUs, ReadySocket* ready, int capacity) {
    epoll_event found[kSocketWatchBatch];
    int room = capacity < kSocketWatchBatch ? capacity : static_cast<int>(kSocketWatchBatch);
    int count;
    for (;;) {
        int left = WaitMsUntil(deadlineUs);
        count = epoll_wait(watch, found, room, left);
        if (count >= 0 || errno != EINTR) break;
        if (left == 0) return 0;
    }
    for (int i = 0; i < count; ++i) {
        ready[i].tag = found[i].data.u32;
        ready[i].events = NetEvents(found[i].events);
    }
    return count;
}

int SocketWatch::OpenWake(uint32_t tag) {
    if (wake < 0) wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeTag = tag;
    return wake >= 0 && Watch(static_cast<SocketHandle>(wake), kNetReadable, tag);
}

void SocketWatch::Wake() {
    uint64_t one = 1;
    ssize_t wrote = write(wake, &one, sizeof one);  // a full counter is raised all the same
    (void)wrote;
}

void SocketWatch::TakeWake() {
    uint64_t count = 0;
    ssize_t got = read(wake, &count, sizeof count);
    (void)got;
    Watch(static_cast<SocketHandle>(wake), kNetReadable, wakeTag);
}
