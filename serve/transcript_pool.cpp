#include "serve/transcript_pool.h"

#include <new>

int TranscriptPool::Start(int count) {
    // Only the room: each ring is made the first time no made one is free, so
    // that memory follows the most probes ever at once, not the most there may be.
    room_ = static_cast<unsigned char*>(::operator new(sizeof(Transcript) * static_cast<size_t>(count), std::nothrow));
    free_ = new (std::nothrow) Transcript*[count];
    if (room_ == nullptr || free_ == nullptr) return 0;
    count_ = count;
    return 1;
}

Transcript* TranscriptPool::Take() {
    std::lock_guard<std::mutex> hold(lock_);
    if (freeCount_ > 0) return free_[--freeCount_];
    if (made_ == count_) return nullptr;
    return new (room_ + sizeof(Transcript) * static_cast<size_t>(made_++)) Transcript;
}

void TranscriptPool::Give(Transcript* ring) {
    if (ring == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    free_[freeCount_++] = ring;
}
