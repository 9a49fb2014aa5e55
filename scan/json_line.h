// One visit's outcome as a line of JSON, for scripts and monitors.
#ifndef SCAN_JSON_LINE_H
#define SCAN_JSON_LINE_H

#include <stddef.h>

#include "scan/scan_settings.h"
#include "scan/visit_record.h"
#include "scan/visit_writer.h"

enum {
    kJsonOperatorRoom = 800,  // {"user":...,"flags":N}, a 127-byte name with every byte escaped at six
    // The longest line: a 127-byte name and a 99-byte channel, every byte
    // replaced, and with --all every kept operator as long.
    kJsonLineSize = 2048 + kOperatorsMax * kJsonOperatorRoom,
};

// Writes the object and its LF into line; returns its length. Server text
// passes as valid UTF-8, with each invalid part replaced by U+FFFD, so the
// line parses as JSON whatever the server sent.
size_t FormatJsonLine(char* line, size_t size, const ServerEntry& entry, const char* channel,
                      const VisitRecord& outcome);

// One line per visit, written as soon as it and every visit before it are done.
class JsonLineWriter : public VisitWriter {
public:
    void Start(const char* channel);
    VisitProgress* BeginVisit(int index) override;
    void EndVisit(int index, const ServerEntry& entry, const VisitRecord& record) override;

private:
    const char* channel = "";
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
