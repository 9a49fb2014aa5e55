/*
 * Extends a finished JSON line in place: AddWatchFields steps back over the closing brace and LF,
 * appends the new fields and closes the object again. Each field starts with a comma, so the
 * object must already have a member.
 */
#include "scan/watch_json.h"

#include <string.h>

#include "scan/report/line_builder.h"
#include "scan/report/result_names.h"

namespace {

void AppendPrevious(LineBuilder* line, const VisitRecord& previous, int all) {
    line->AppendFormat(",\"previous\":{\"result\":\"%s\"", ResultName(previous.result));
    if (previous.result == kResultOperator) {
        line->AppendText(",\"user\":");
        AppendJsonString(line, previous.operators[0].user);
        line->AppendFormat(",\"flags\":%lu", static_cast<unsigned long>(previous.operators[0].flags));
    }
    if (all) AppendJsonOperators(line, previous);
    line->AppendText("}");
}

}  // namespace

size_t AddWatchFields(char* line, size_t size, size_t length, uint64_t round, const VisitRecord* previous, int all) {
    // The length test comes first, as it keeps line[length - 2] inside the buffer.
    if (length < 2 || length >= size || line[length - 1] != '\n' || line[length - 2] != '}') return length;
    size_t used = length - 2;
    // The fields go where the closing brace was, leaving room for it and its LF.
    LineBuilder fields(line + used, size - used - 2);
    fields.AppendFormat(",\"round\":%llu", static_cast<unsigned long long>(round));
    if (previous != nullptr) AppendPrevious(&fields, *previous, all);
    used += fields.Length();
    // The third byte is the NUL, which the returned length leaves out.
    memcpy(line + used, "}\n", 3);
    return used + 2;
}
