// One writer per output format. The driver picks one at start-up and feeds
// it every visit: the visit's console text while it runs, then its record,
// then the whole scan. A writer decides nothing about visits.
#ifndef SCAN_VISIT_WRITER_H
#define SCAN_VISIT_WRITER_H

#include "scan/report/scan_report.h"
#include "scan/scan_settings.h"
#include "scan/visit_progress.h"
#include "scan/visit_record.h"

class VisitWriter {
public:
    // The progress of visit `index`. In turn it is asked just before each
    // visit; in parallel, for every visit before the first starts. Each
    // visit writes only to its own.
    virtual VisitProgress* BeginVisit(int index) = 0;
    // Visit `index` is done; called in list order, on the driver's thread.
    virtual void EndVisit(int index, const ServerEntry& entry, const VisitRecord& record) = 0;
    // Every visit is done: a format that describes the whole scan writes it here.
    virtual void EndScan(const ScanReport& scan) { (void)scan; }
    // Nonzero when the visits' console text is shown, so that visits in
    // turn are set apart ("...") and each is out before the next begins.
    virtual int ShowsConsoleText() const { return 0; }
    // The exit status the format gives a scan whose output all went out.
    virtual int ExitStatus() const { return 0; }

protected:
    ~VisitWriter() {}
};

// A format written from the whole scan at its end: the visits say nothing meanwhile.
class WholeScanWriter : public VisitWriter {
public:
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int, const ServerEntry&, const VisitRecord&) override {}

protected:
    ~WholeScanWriter() {}

private:
    QuietProgress quiet;
};

#endif
