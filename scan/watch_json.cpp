#include "scan/watch_json.h"

#include <stdio.h>
#include <string.h>

#include "scan/report/result_names.h"

namespace {

void Append(char* line, size_t size, size_t* used, const char* text) {
    size_t length = strlen(text);
    if (*used + length >= size) return;  // sized for the longest line; never overrun it
    memcpy(line + *used, text, length);
    *used += length;
    line[*used] = '\0';
}

void AppendOperator(char* line, size_t size, size_t* used, const OperatorSeen& seen) {
    char flags[32];
    Append(line, size, used, "{\"user\":");
    AppendJsonString(line, size, used, seen.user);
    snprintf(flags, sizeof flags, ",\"flags\":%lu}", static_cast<unsigned long>(seen.flags));
    Append(line, size, used, flags);
}

void AppendPrevious(char* line, size_t size, size_t* used, const VisitRecord& previous, int all) {
    char number[32];
    Append(line, size, used, ",\"previous\":{\"result\":\"");
    Append(line, size, used, ResultName(previous.result));
    Append(line, size, used, "\"");
    if (previous.result == kResultOperator) {
        Append(line, size, used, ",\"user\":");
        AppendJsonString(line, size, used, previous.operators[0].user);
        snprintf(number, sizeof number, ",\"flags\":%lu", static_cast<unsigned long>(previous.operators[0].flags));
        Append(line, size, used, number);
    }
    if (all) {
        Append(line, size, used, ",\"operators\":[");
        for (int i = 0; i < previous.operatorCount && i < kOperatorsMax; ++i) {
            if (i > 0) Append(line, size, used, ",");
            AppendOperator(line, size, used, previous.operators[i]);
        }
        snprintf(number, sizeof number, "],\"users\":%d", previous.users);
        Append(line, size, used, number);
    }
    Append(line, size, used, "}");
}

}  // namespace

size_t AddWatchFields(char* line, size_t size, size_t length, uint64_t round, const VisitRecord* previous, int all) {
    if (length < 2 || length >= size || line[length - 1] != '\n' || line[length - 2] != '}') return length;
    size_t used = length - 2;
    line[used] = '\0';
    const size_t room = size - 2;  // the closing brace and LF always fit
    char field[40];
    snprintf(field, sizeof field, ",\"round\":%llu", static_cast<unsigned long long>(round));
    Append(line, room, &used, field);
    if (previous != nullptr) AppendPrevious(line, room, &used, *previous, all);
    Append(line, size, &used, "}\n");
    return used;
}
