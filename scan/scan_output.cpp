/*
 * Sends output to the routed ChatOutput if one is set, otherwise to standard output, whose first
 * error is kept for CloseOut to return.
 */
#include "scan/scan_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

int firstError = 0;
ChatOutput* route = nullptr;

void Remember(int error) {
    // A zero errno becomes EIO, so a failure cannot read as success.
    if (firstError == 0) firstError = error != 0 ? error : EIO;
}

}  // namespace

void BlockOutput::Write(const char* bytes, size_t count) {
    // What does not fit is dropped: with 10 bytes free, a 25-byte write keeps 10.
    if (count > kBlockSize - length) count = kBlockSize - length;
    memcpy(text + length, bytes, count);
    length += count;
}

void RouteOutput(ChatOutput* to) { route = to; }

void WriteOut(const char* text, size_t length) {
    if (route != nullptr) {
        route->Write(text, length);
        return;
    }
    if (fwrite(text, 1, length, stdout) != length) Remember(errno);
}

void FlushOut() {
    if (fflush(stdout) != 0 || ferror(stdout)) Remember(errno);
}

int CloseOut() {
    FlushOut();
    if (fclose(stdout) != 0) Remember(errno);
    return firstError;
}
