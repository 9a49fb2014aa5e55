/*
 * Sends output to the routed Output or to stdout; failures on stdout while writing, flushing or
 * closing land in one shared code, which CloseOut returns after a last flush.
 */
#include "report/standard_output.h"

#include <errno.h>
#include <stdio.h>
#include "platform/first_error.h"

namespace {

int firstError = 0;
Output* route = nullptr;

}  // namespace

void RouteOutput(Output* to) { route = to; }

void WriteOut(const char* text, size_t length) {
    if (route != nullptr) {
        route->Write(text, length);
        return;
    }
    if (fwrite(text, 1, length, stdout) != length) KeepFirstError(&firstError, errno);
}

void FlushOut() {
    if (route != nullptr) route->Flush();
    // Stdout is flushed even while a route is set, since it may hold text written before the
    // routing.
    if (fflush(stdout) != 0 || ferror(stdout)) KeepFirstError(&firstError, errno);
}

int CloseOut() {
    FlushOut();
    if (fclose(stdout) != 0) KeepFirstError(&firstError, errno);
    return firstError;
}
