// A send for test programs that takes one byte per call, as a full socket
// buffer can: linked in, it stands in for the C library's.
#ifndef TESTS_UNIT_ONE_BYTE_SEND_H
#define TESTS_UNIT_ONE_BYTE_SEND_H

// How often the stand-in was called.
extern int oneByteSendCalls;

#endif
