// The console text of each visit: the client's dialogue as it came through
// its output point, and, with the whole member list read, the scan's own
// count of the channel's users before the client disconnects.
#ifndef REPORT_CONSOLE_WRITER_H
#define REPORT_CONSOLE_WRITER_H

#include <stddef.h>

#include "report/visit_writer.h"
#include "text/fixed_text.h"
#include "visit/server_list.h"

// A visit's console text kept whole until its turn comes: ten failed logons
// with a long host name fit; anything more is cut.
enum { kBlockSize = 4096 };

// One visit's text: written straight out (a scan in turn), or kept whole
// until its turn comes (parallel visits).
class ConsoleBlock : public VisitProgress {
public:
    void Start(const char* channel, const char* server, int keepWhole, Output* out);
    void Write(const char* bytes, size_t count) override;
    // The visit ended: what it wrote in turn is out before the next begins.
    void Flush() override;
    void ResultKnown(const VisitRecord& record) override;
    const FixedText<kBlockSize>& Kept() const { return kept; }

private:
    const char* channelShown = "";
    const char* serverShown = "";
    int keepWhole = 0;
    Output* out = nullptr;
    // cppcheck-suppress uninitMemberVarPrivate ; FixedText's text is written before it is read
    FixedText<kBlockSize> kept;
};

class ConsoleWriter : public VisitWriter {
public:
    // In turn, text goes out as it comes, each visit after the first set
    // apart by "..."; in parallel, each block goes out whole with its "...".
    void Start(const ServerList& list, int inParallel, const char* channel, Output* out);
    VisitProgress* BeginVisit(int index) override;
    void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) override;

private:
    const ServerList* servers = nullptr;
    int parallel = 0;
    Output* out = nullptr;
};

#endif
