// The console text of each visit: the client's dialogue as it came through
// its output point, and, with the whole member list read, the scan's own
// count of the channel's users before the client disconnects.
#ifndef SCAN_CONSOLE_BLOCK_H
#define SCAN_CONSOLE_BLOCK_H

#include <stddef.h>

#include "scan/scan_output.h"
#include "scan/visit_writer.h"

// One visit's text: written straight out (a scan in turn), or kept whole
// until its turn comes (parallel visits).
class ConsoleBlock : public VisitProgress {
public:
    void Start(const char* channel, const char* server, int keepWhole);
    void Write(const char* bytes, size_t count) override;
    void ResultKnown(const VisitRecord& record) override;
    const BlockOutput& Kept() const { return kept; }

private:
    const char* channelShown = "";
    const char* serverShown = "";
    int keepWhole = 0;
    BlockOutput kept;
};

class ConsoleWriter : public VisitWriter {
public:
    // In turn, text goes out as it comes; in parallel, each block goes out
    // whole with its "..." separator.
    void Start(const ScanSettings& settings, const char* channel, int parallel);
    VisitProgress* BeginVisit(int index) override;
    void EndVisit(int index, const ServerEntry& entry, const VisitRecord& record) override;
    int ShowsConsoleText() const override { return 1; }

private:
    const ScanSettings* settings = nullptr;
    int parallel = 0;
};

#endif
