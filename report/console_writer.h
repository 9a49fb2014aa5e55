// The console text of each visit: the client's dialogue as it came through
// its output point, and, with the whole member list read, the scan's own
// count of the channel's users before the client disconnects.
#ifndef REPORT_CONSOLE_WRITER_H
#define REPORT_CONSOLE_WRITER_H

#include <stddef.h>

#include "report/visit_writer.h"
#include "visit/server_list.h"

// A visit's console text kept whole until its turn comes: ten failed logons
// with a long host name fit; anything more is cut.
enum { kBlockSize = 4096 };

// One visit's text: written straight out (a scan in turn), or kept whole
// until its turn comes (parallel visits).
class ConsoleBlock : public VisitProgress {
public:
    // room: kBlockSize bytes of its own, written only as text comes, so that
    // a short text makes only its own pages resident.
    void Start(const char* channel, const char* server, int keepWhole, Output* out, char* room);
    void Write(const char* bytes, size_t count) override;
    // The visit ended: what it wrote in turn is out before the next begins.
    void Flush() override;
    void ResultKnown(const VisitRecord& record) override;
    const char* Kept() const { return room; }
    size_t KeptLength() const { return keptLength; }

private:
    const char* channelShown = "";
    const char* serverShown = "";
    int keepWhole = 0;
    Output* out = nullptr;
    char* room = nullptr;
    size_t keptLength = 0;
};

class ConsoleWriter : public VisitWriter {
public:
    // In turn, text goes out as it comes, each visit after the first set
    // apart by "..."; in parallel, each block goes out whole with its "...".
    // Room for each server's block is made here, once: 0 when it cannot be had.
    int Start(const ServerList& list, int inParallel, const char* channel, Output* out);
    VisitProgress* BeginVisit(int index) override;
    void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) override;

private:
    const ServerList* servers = nullptr;
    int parallel = 0;
    Output* out = nullptr;
};

#endif
