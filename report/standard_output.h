// Where a run's output goes: standard output, checked for write errors, or
// where it is routed instead (-o).
#ifndef REPORT_STANDARD_OUTPUT_H
#define REPORT_STANDARD_OUTPUT_H

#include <stddef.h>

#include "text/output.h"

// Writes to standard output, or where RouteOutput sends it; the first
// failure on standard output is remembered.
void WriteOut(const char* text, size_t length);
// From now on WriteOut writes to `to` (-o), or again to standard output for nullptr.
void RouteOutput(Output* to);

// Writes out what standard output holds, so a scan cut short keeps it, and
// flushes where RouteOutput sends it.
void FlushOut();

// WriteOut as an output point, for the client and the writers.
class OutOutput : public Output {
public:
    void Write(const char* bytes, size_t count) override { WriteOut(bytes, count); }
    void Flush() override { FlushOut(); }
};
// Flushes and closes standard output; the error code of the first failed
// write or of the close, or 0 when all output went through.
int CloseOut();

#endif
