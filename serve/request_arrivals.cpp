#include "serve/request_arrivals.h"

#include <sys/socket.h>

#include "platform/clock.h"

void* RequestArrivals::Open(int fd) {
    std::lock_guard<std::mutex> hold(lock_);
    for (Entry& entry : entries_) {
        if (entry.fd >= 0) continue;
        entry.fd = fd;
        entry.sinceUs.store(MonotonicUs());
        return &entry;
    }
    return nullptr;
}

void RequestArrivals::Whole(void* entry) {
    if (entry != nullptr) static_cast<Entry*>(entry)->sinceUs.store(0);
}

void RequestArrivals::Awaiting(void* entry) {
    if (entry != nullptr) static_cast<Entry*>(entry)->sinceUs.store(MonotonicUs());
}

void RequestArrivals::Close(void* entry) {
    if (entry == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    static_cast<Entry*>(entry)->fd = -1;
}

void RequestArrivals::CutLate(uint64_t nowUs) {
    const uint64_t boundUs = kRequestArrivalSeconds * uint64_t{1000000};
    std::lock_guard<std::mutex> hold(lock_);
    for (Entry& entry : entries_) {
        uint64_t since = entry.sinceUs.load();
        if (entry.fd < 0 || since == 0 || nowUs - since < boundUs) continue;
        shutdown(entry.fd, SHUT_RDWR);  // its thread then reads the end and closes it
        entry.sinceUs.store(0);
    }
}
