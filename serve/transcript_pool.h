// The rings the exporter's probes write their transcripts into: room made
// once at the start, for every probe the visit slots hold at once, taken
// for a probe and given back once its visit has ended. A visit that a stop
// leaves running keeps its ring, so nothing writes into one given back.
#ifndef SERVE_TRANSCRIPT_POOL_H
#define SERVE_TRANSCRIPT_POOL_H

#include <mutex>

#include "visit/transcript.h"

class TranscriptPool {
public:
    // 1, or 0 when the memory is not there.
    int Start(int count);
    // A free ring, or nullptr when every one is taken.
    Transcript* Take();
    void Give(Transcript* ring);

private:
    std::mutex lock_;
    unsigned char* room_ = nullptr;  // for count_ rings, the first made_ of them made
    int count_ = 0;
    int made_ = 0;
    Transcript** free_ = nullptr;  // a stack of the made rings not taken
    int freeCount_ = 0;
};

#endif
