// fsync and rename for test programs that record each call, in order, and
// then pass it on: linked in, they stand in for the C library's.
#ifndef TESTS_UNIT_FILE_REPLACE_CALLS_H
#define TESTS_UNIT_FILE_REPLACE_CALLS_H

#include <string>

// One line per call since the last clear: "fsync PATH" (the path the
// descriptor is open on) or "rename FROM TO", as the caller gave them.
extern std::string fileReplaceCalls;

#endif
