// Where bytes go: standard output, a file replaced whole, a visit's kept
// block, a test's string. The client's console text and every writer's
// output pass through one.
#ifndef TEXT_OUTPUT_H
#define TEXT_OUTPUT_H

#include <stddef.h>

class Output {
public:
    virtual void Write(const char* bytes, size_t count) = 0;
    // What was written is on its way to its reader; most outputs hold nothing back.
    virtual void Flush() {}

protected:
    ~Output() {}
};

#endif
