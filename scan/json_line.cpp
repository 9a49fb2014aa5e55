/*
 * Formats a visit as one line of JSON and writes it. FormatJsonLine builds the object from left to
 * right in the caller's buffer; the helpers share the line, its size and the length used so far,
 * and all bytes go in through Append, which holds the bound. The server, channel and user texts
 * pass through AppendJsonString, which escapes them. JsonLineWriter gives the finished line to
 * WriteOut in a single call, using one static buffer for every visit.
 */
#include "scan/json_line.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/wall_clock.h"
#include "scan/report/result_names.h"
#include "scan/scan_output.h"
#include "text/utf8.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

void Append(char* line, size_t size, size_t* used, const char* bytes, size_t length) {
    // A piece goes in whole or not at all, and the strict bound keeps a byte for the terminator:
    // with size 10 and 6 used, 3 bytes fit and 4 do not.
    if (*used + length >= size) return;  // the buffer is sized for the longest line; never overrun it
    memcpy(line + *used, bytes, length);
    *used += length;
    line[*used] = '\0';
}

void AppendFormat(char* line, size_t size, size_t* used, const char* format, ...) {
    // Meant for short pieces: the text must fit here with its terminator, so strings of open
    // length go through AppendJsonString instead.
    char piece[64];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    if (length > 0) Append(line, size, used, piece, static_cast<size_t>(length));
}

// Milliseconds with three decimals from microseconds, or null for none.
void AppendDuration(char* line, size_t size, size_t* used, const char* name, int64_t us) {
    if (us == kNoDuration) {
        AppendFormat(line, size, used, ",\"%s\":null", name);
    } else {
        // The padding to three digits matters: 1005 microseconds is 1.005, and would read 1.5
        // without it.
        AppendFormat(line, size, used, ",\"%s\":%lld.%03lld", name, static_cast<long long>(us / 1000),
                     static_cast<long long>(us % 1000));
    }
}

void AppendOperators(char* line, size_t size, size_t* used, const VisitRecord& record) {
    Append(line, size, used, ",\"operators\":[", 14);
    for (int i = 0; i < record.operatorCount; ++i) {
        Append(line, size, used, i == 0 ? "{\"user\":" : ",{\"user\":", i == 0 ? 8 : 9);
        AppendJsonString(line, size, used, record.operators[i].user);
        AppendFormat(line, size, used, ",\"flags\":%lu}", static_cast<unsigned long>(record.operators[i].flags));
    }
    AppendFormat(line, size, used, "],\"users\":%d", record.users);
    if (record.operatorsCut) Append(line, size, used, ",\"operators_cut\":true", 21);
}

char jsonLine[kJsonLineSize];  // the driver's thread only

}  // namespace

void AppendJsonString(char* line, size_t size, size_t* used, const char* text) {
    Append(line, size, used, "\"", 1);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    while (*at != '\0') {
        unsigned codePoint = 0;
        int length = ReadUtf8(at, &codePoint);
        // A negative length marks an invalid part and gives the bytes to skip: -2 writes one
        // U+FFFD and moves on by two. A length of 0 must not come back here, or the loop would not
        // advance.
        if (length < 0) {
            Append(line, size, used, kReplacement, sizeof kReplacement - 1);
            at += -length;
        } else if (codePoint == '"' || codePoint == '\\') {
            const char escaped[] = {'\\', static_cast<char>(codePoint)};
            Append(line, size, used, escaped, sizeof escaped);
            at += length;
        } else if (IsTerminalControl(codePoint)) {  // escaped, so that a decoded string cannot reach a terminal raw
            AppendFormat(line, size, used, "\\u%04x", codePoint);
            at += length;
        } else {
            Append(line, size, used, reinterpret_cast<const char*>(at), static_cast<size_t>(length));
            at += length;
        }
    }
    Append(line, size, used, "\"", 1);
}

size_t FormatJsonLine(char* line, size_t size, const ServerEntry& entry, const char* channel,
                      const VisitRecord& outcome) {
    size_t used = 0;
    // Append sets the terminator only when it adds a piece, so the line has to start out empty.
    line[0] = '\0';
    Append(line, size, &used, "{\"server\":", 10);
    AppendJsonString(line, size, &used, entry.text);
    if (outcome.addressKnown) {
        // Taken in memory order, so the address must be held in network byte order for the octets
        // to print the right way round.
        const unsigned char* octets = reinterpret_cast<const unsigned char*>(&outcome.address);
        AppendFormat(line, size, &used, ",\"address\":\"%u.%u.%u.%u\"", octets[0], octets[1], octets[2], octets[3]);
    } else {
        AppendFormat(line, size, &used, ",\"address\":null");
    }
    AppendFormat(line, size, &used, ",\"port\":%u,\"channel\":", static_cast<unsigned>(entry.port));
    AppendJsonString(line, size, &used, channel);
    AppendFormat(line, size, &used, ",\"result\":\"%s\"", ResultName(outcome.result));
    // These keys exist only for this result, as event does only for its own, so a reader of the
    // line must look at result first.
    if (outcome.result == kResultOperator) {
        Append(line, size, &used, ",\"user\":", 8);
        AppendJsonString(line, size, &used, outcome.operators[0].user);
        AppendFormat(line, size, &used, ",\"flags\":%lu", static_cast<unsigned long>(outcome.operators[0].flags));
    }
    if (outcome.result == kResultUnhandledEvent) {
        AppendFormat(line, size, &used, ",\"event\":%ld", static_cast<long>(outcome.eventId));
    }
    if (outcome.wholeList) AppendOperators(line, size, &used, outcome);
    AppendFormat(line, size, &used, ",\"elapsed_ms\":%llu", static_cast<unsigned long long>(outcome.elapsedMs));
    char started[kRfc3339MsSize];
    FormatRfc3339Ms(outcome.startedUnixMs, started, sizeof started);
    AppendFormat(line, size, &used, ",\"time\":\"%s\"", started);
    AppendDuration(line, size, &used, "connect_ms", outcome.connectUs);
    AppendDuration(line, size, &used, "answer_ms", outcome.answerUs);
    Append(line, size, &used, "}\n", 2);
    return used;
}

// Only the pointer is kept, so the text must stay valid until the last visit is written.
void JsonLineWriter::Start(const char* newChannel) { channel = newChannel; }

VisitProgress* JsonLineWriter::BeginVisit(int) { return &quiet; }

void JsonLineWriter::EndVisit(int, const ServerEntry& entry, const VisitRecord& record) {
    size_t length = FormatJsonLine(jsonLine, sizeof jsonLine, entry, channel, record);
    WriteOut(jsonLine, length);
    FlushOut();  // a reader sees each visit as it ends
}
