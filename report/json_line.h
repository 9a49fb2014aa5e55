// One visit's outcome as a line of JSON, for scripts and monitors.
#ifndef REPORT_JSON_LINE_H
#define REPORT_JSON_LINE_H

#include <stddef.h>

#include "report/visit_writer.h"
#include "visit/record.h"
#include "visit/server_list.h"

enum {
    kJsonOperatorRoom = 800,  // {"user":...,"flags":N}, a 127-byte name with every byte escaped at six
    // The longest line: a 127-byte name and a 99-byte channel, every byte
    // replaced, and with --all every kept operator as long.
    // In a watch, the previous visit's every operator as long again.
    kJsonLineSize = 2048 + 2 * kOperatorsMax * kJsonOperatorRoom + 256,
};

// What a watch adds to each line: the round, and what the server's previous visit found.
struct JsonWatchFields {
    uint64_t round;
    const VisitRecord* previous;  // nullptr: the server's first visit
    int all;                      // the previous visit's every operator and its users too
};

// Writes the object and its LF into line; returns its length. Server text
// passes as valid UTF-8, with each invalid part replaced by U+FFFD, so the
// line parses as JSON whatever the server sent. watch: nullptr outside a
// watch; else "round" and, with a previous visit,
// "previous":{"result","user","flags"[,"operators","users"]} close the object.
size_t FormatJsonLine(char* line, size_t size, const ServerEntry& entry, const char* channel,
                      const VisitRecord& outcome, const JsonWatchFields* watch);

// One line per visit, written as soon as it and every visit before it are
// done; in a watch, only a visit that changed, with the watch's fields.
class JsonLineWriter : public VisitWriter {
public:
    void Start(const ServerList& list, int wholeList, const char* channel, int watch, Output* out);
    VisitProgress* BeginVisit(int index) override;
    void EndVisit(int index, const VisitRecord& record, const VisitRecord* previous) override;
    void EndRound(const VisitsReport&, const WatchStats*) override { ++round; }

private:
    const ServerList* servers = nullptr;
    int all = 0;
    const char* channel = "";
    int watch = 0;
    uint64_t round = 1;
    Output* out = nullptr;
    QuietProgress quiet;
};

class LineBuilder;

// Appends text as a JSON string, quotes included, each character or its
// escape whole.
void AppendJsonString(LineBuilder* line, const char* text);
// ,"operators":[{"user":...,"flags":N},...],"users":N,"whole_list":true for a
// list read whole; "users":null,"whole_list":false for one that was not.
void AppendJsonOperators(LineBuilder* line, const VisitRecord& record);

#endif
