// One visit of one server: the one place the visit's steps are written,
// and the one place a record is begun, whether a visit fills it or not.
#ifndef VISIT_VISIT_H
#define VISIT_VISIT_H

#include <stdint.h>

#include <atomic>

#include "visit/log_sink.h"
#include "visit/operator_client.h"
#include "visit/progress.h"
#include "visit/record.h"
#include "visit/visit_plan.h"

// What another thread may read of a visit still running: when it started
// and how long its connect took, set as soon as each is known.
struct VisitMarks {
    std::atomic<uint64_t> startedMs{0};  // MonotonicMs
    std::atomic<int64_t> startedUnixMs{0};
    std::atomic<int64_t> connectUs{kNoDuration};

    // The visit begins now.
    void Begin();
};

// A visit under way, between BeginVisit and EndVisit: what its end needs.
struct VisitUnderWay {
    OperatorClient* client;
    VisitRecord* record;
    VisitMarks* marks;       // nullptr: none
    Transcript* transcript;  // the plan's; nullptr: none
    VisitProgress* progress;
    QuietProgress quiet;  // where the console text goes when the plan says nowhere
    uint64_t startedMs;
};

// Gives the client the plan (the entry, the channel, the logon, the limits,
// its log lines through logWriter) and begins the record; the client's
// connect and join come next. The console text goes where plan.progress
// says, which hears of the result before the client says it disconnects. A
// visit that the plan's deadline cuts is a timeout; one that `cut`
// (nullptr: none) is raised for while it runs ends at its next wait, as a
// stop ends it. Marks are set as the visit goes.
void BeginVisit(const VisitPlan& plan, OperatorClient* client, LogWriter* logWriter, VisitRecord* record,
                VisitMarks* marks, const std::atomic<int>* cut, VisitUnderWay* visit);
// The connect and join ended, joined or not: its time goes to the marks.
void JoinEnded(VisitUnderWay* visit);
// The visit's steps ended (the receive loop too, once joined): fills the
// record, and disconnects a visit that joined.
void EndVisit(VisitUnderWay* visit, int joined);

// The three above with the client's blocking calls between them:
// connects and joins, reads until the visit ends and disconnects.
void VisitServer(const VisitPlan& plan, OperatorClient* client, LogWriter* logWriter, VisitRecord* record,
                 VisitMarks* marks = nullptr, const std::atomic<int>* cut = nullptr);

// The record of a visit that no visit filled: with `result`, the address
// only where the entry is one, and, from marks, what a visit cut short had
// told (marks nullptr: one never begun, started now).
void UnfilledRecord(const VisitPlan& plan, VisitResult result, const VisitMarks* marks, VisitRecord* record);

// The transcript of a visit that its deadline kept from beginning.
void TranscribeNotBegun(Transcript* transcript);

// What a visit that its deadline kept from beginning says on the console.
void TellNotBegun(VisitProgress* progress);

#endif
