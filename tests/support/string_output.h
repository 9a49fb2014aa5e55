// An output that keeps everything written to it, for tests of the writers.
#ifndef TESTS_SUPPORT_STRING_OUTPUT_H
#define TESTS_SUPPORT_STRING_OUTPUT_H

#include <string>

#include "text/output.h"

class StringOutput : public Output {
public:
    void Write(const char* bytes, size_t count) override { text.append(bytes, count); }
    std::string text;
};

#endif
