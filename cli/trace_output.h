// --trace: where each visit's transcript is written (standard error, or a
// file opened once at the start), and the rings the visits in flight write
// theirs into, made once for the run.
#ifndef CLI_TRACE_OUTPUT_H
#define CLI_TRACE_OUTPUT_H

#include <stdio.h>

#include "text/output.h"
#include "visit/transcript.h"
#include "visit/visit_round.h"

// One ring per visit in flight: the slots' room, or the list's length when that is less.
inline int RingsNeeded(int room, int servers) { return servers < room ? servers : room; }

class TraceOutput : public Output {
public:
    // path nullptr: standard error. 1, or 0 with errno set.
    int Open(const char* path);
    int IsOpen() const { return file_ != nullptr; }
    void Write(const char* bytes, size_t count) override;
    void Flush() override;
    // The round's visits write their transcripts into `room` rings made
    // here (RingsNeeded), on the first call only.
    void Trace(VisitRound* round, int room);
    // A block per server, in list order: to the round's listener.
    void WriteVisit(const char* server, const char* channel, const Transcript& transcript);
    // 0, or the error of the first write that failed; the file is closed.
    int Close();

private:
    FILE* file_ = nullptr;
    int ownFile_ = 0;
    int error_ = 0;
    Transcript* rings_ = nullptr;
    int ringCount_ = 0;
};

#endif
