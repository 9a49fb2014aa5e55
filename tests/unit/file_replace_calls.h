// fsync and rename for test programs that record each call, in order, and
// then pass it on, and getentropy with draws a test can fix: linked in,
// they stand in for the C library's.
#ifndef TESTS_UNIT_FILE_REPLACE_CALLS_H
#define TESTS_UNIT_FILE_REPLACE_CALLS_H

#include <string>

// One line per call since the last clear: "fsync PATH" (the path the
// descriptor is open on) or "rename FROM TO", as the caller gave them.
extern std::string fileReplaceCalls;

// How many of the next getentropy calls give zeros, so that a random name
// drawn from them is one the test knows; later calls give the kernel's.
extern int fixedEntropyDraws;

#endif
