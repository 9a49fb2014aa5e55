// Where one visit's console text goes while it runs: the client's output
// point, told also when the result is known.
#ifndef VISIT_PROGRESS_H
#define VISIT_PROGRESS_H

#include "text/output.h"
#include "visit/record.h"

class VisitProgress : public Output {
public:
    // The result is known and the client has not yet said it disconnects;
    // only for visits that connected.
    virtual void ResultKnown(const VisitRecord&) {}

protected:
    ~VisitProgress() {}
};

// Keeps nothing: for formats that write from records alone.
class QuietProgress : public VisitProgress {
public:
    void Write(const char*, size_t) override {}
};

// Where a visit's console text is to go, asked on the visit's own thread as
// it begins, so that text written in turn comes in the order the visits begin.
class ProgressSource {
public:
    virtual VisitProgress* BeginVisit() = 0;

protected:
    ~ProgressSource() {}
};

#endif
