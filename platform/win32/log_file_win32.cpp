// The log file on Windows: no FIFOs to wait on and no SIGPIPE, so the C
// runtime's own calls suffice, but for one thing: its append seeks to the
// end and then writes, two steps, so visits that log at once could write
// over each other's lines. One lock makes each line's write whole.
#include <mutex>

#include "platform/log_file.h"

namespace {
std::mutex writing;
}  // namespace

FILE* LogFileOpen(const char* path) { return fopen(path, "ab"); }

int LogFileWrite(FILE* file, const char* line) {
    std::lock_guard<std::mutex> hold(writing);
    return fputs(line, file) >= 0 && fputs("\r\n", file) >= 0 && fflush(file) == 0;
}

int LogFileClose(FILE* file) {
    std::lock_guard<std::mutex> hold(writing);
    return fclose(file) == 0;
}
