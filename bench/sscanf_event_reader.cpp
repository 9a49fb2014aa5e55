#include "bench/sscanf_event_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chat/line_framer.h"
#include "text/bounded_text.h"

namespace {

// Each %s may take a whole line: tokens land in line-sized buffers and are
// then cut to the record's fields, as ParseEventLine cuts them.
#define BENCH_STRINGIFY(x) #x
#define BENCH_TOKEN_FORMAT(width) "%d %" BENCH_STRINGIFY(width) "s %" BENCH_STRINGIFY(width) "s %x"
const char kTokenFormat[] = BENCH_TOKEN_FORMAT(2047);
const int kTokenSize = 2048;
static_assert(kTokenSize == static_cast<int>(kReceiveBufferSize), "a token can be as long as a received line");

}  // namespace

void SscanfReadEventLine(const char* line, EventLine* event) {
    event->userName[0] = '\0';
    event->flags = 0;
    event->text[0] = '\0';
    event->id = static_cast<int>(strtol(line, nullptr, 10));  // what atoi does
    if (!IsTextOnlyEvent(event->id)) {
        int id = 0;
        char scratch[kTokenSize];
        char name[kTokenSize];
        unsigned flags = 0;
        int converted = sscanf(line, kTokenFormat, &id, scratch, name, &flags);
        if (converted >= 1) event->id = id;
        if (converted >= 3) CopyText(event->userName, sizeof event->userName, name);
        if (converted >= 4) event->flags = flags;
    }
    const char* quote = strchr(line, '"');
    if (quote == nullptr) return;
    CopyText(event->text, sizeof event->text, quote + 1);
    char* closing = strrchr(event->text, '"');
    if (closing != nullptr) *closing = '\0';
}
