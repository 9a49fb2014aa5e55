#include "cli/trace_output.h"

#include <errno.h>

#include "report/transcript_text.h"

int TraceOutput::Open(const char* path) {
    if (path == nullptr) {
        file_ = stderr;
        return 1;
    }
    file_ = fopen(path, "wb");  // the same bytes on every platform, as -o writes them
    ownFile_ = file_ != nullptr;
    return ownFile_;
}

void TraceOutput::Write(const char* bytes, size_t count) {
    if (file_ == nullptr || count == 0) return;
    if (fwrite(bytes, 1, count, file_) != count && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void TraceOutput::Flush() {
    if (file_ != nullptr && fflush(file_) != 0 && error_ == 0) error_ = errno;
}

void TraceOutput::Trace(VisitRound* round, int room) {
    if (rings_ == nullptr) {
        rings_ = new Transcript[room];  // once for the run: the visits in flight never outnumber the room
        ringCount_ = room;
    }
    round->TraceInto(rings_, ringCount_);
}

void TraceOutput::WriteVisit(const char* server, const char* channel, const Transcript& transcript) {
    WriteTranscript(server, channel, transcript, this);
}

int TraceOutput::Close() {
    if (ownFile_ && fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
    ownFile_ = 0;
    return error_;
}
