/*
 * Appends one line per event to a single process-wide file, with times counted from the moment
 * startUs was set. One lock covers a whole record, flush included, so lines from different threads
 * do not mix.
 */
#include "chatnet/transcript.h"

#include <inttypes.h>
#include <stdio.h>
#include <sys/time.h>

#include <mutex>

#include "chatnet/escaped_text.h"

namespace {

const int64_t kUsPerMs = 1000;

std::mutex transcriptLock;
FILE* transcriptFile = nullptr;
const int64_t startUs = WallClockUs();

}  // namespace

int64_t WallClockUs() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

bool OpenTranscript(const std::string& path) {
    transcriptFile = fopen(path.c_str(), "w");
    return transcriptFile != nullptr;
}

void Record(int64_t atUs, const std::string& address, long connection, const char* event, const std::string& bytes,
            bool withBytes) {
    std::lock_guard<std::mutex> hold(transcriptLock);
    if (transcriptFile == nullptr) return;
    int64_t sinceUs = atUs - startUs;
    // The wall clock can step back below startUs; such an event counts as 0.
    if (sinceUs < 0) sinceUs = 0;
    // 2345678 us prints as 2345.678, the remainder padded to three digits.
    fprintf(transcriptFile, "%" PRId64 ".%03" PRId64 " %s %ld %s", sinceUs / kUsPerMs, sinceUs % kUsPerMs,
            address.c_str(), connection, event);
    if (withBytes) fprintf(transcriptFile, " %s", ToHex(bytes).c_str());
    fputc('\n', transcriptFile);
    fflush(transcriptFile);
}

void FreezeTranscript() { transcriptLock.lock(); }
