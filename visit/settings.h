// What a scan runs with, as plain data: the servers, the logon, the limits.
// The command line and the environment fill it (cli/settings.h); the
// visits and the writers only read it.
#ifndef VISIT_SETTINGS_H
#define VISIT_SETTINGS_H

#include <stdint.h>

#include "chat/chat_protocol.h"

enum { kHostNameMax = 253 };

// One entry of a server list: HOST or HOST:PORT.
struct ServerEntry {
    char text[kServerFieldSize];  // as written, HOST:PORT with its NUL: how messages name the server
    char host[kHostNameMax + 1];
    uint16_t port;
};

enum {
    kServerCountMax = 64,
    kPasswordSize = kTextFieldSize,  // the client's field: a password that passes is never cut
    kAccountSize = kTextFieldSize,
    kChannelSize = 100,  // at most 99 bytes
    kParallelMax = kServerCountMax,
    kSettingErrorSize = 400,  // a whole message: what it is about, then the reason
    kSettingNameRoom = 32,    // what it is about: "OPSCAN_PARALLEL: " or "--parallel: "
    kSettingReasonSize = kSettingErrorSize - kSettingNameRoom,
    kShownTextMax = 60,
    kShownTextSize = kShownTextMax * 4 + 8,  // every byte escaped, and "..."
};

const unsigned kTimeoutMinMs = 100;
const unsigned kTimeoutMaxMs = 86400u * 1000u;

struct RunSettings {
    ServerEntry servers[kServerCountMax];
    int serverCount;
    char password[kPasswordSize];
    char account[kAccountSize];
    const char* logPath;    // nullptr: no log
    const char* logOrigin;  // where logPath came from, to name it in messages
    unsigned timeoutMs;     // 0: none
    unsigned maxTimeMs;     // the whole scan's limit, and each watch round's; 0: none
    int parallel;           // visits at once; 0: one after the other, as always
    int readWholeList;      // read each channel's member list to its end, not to its first operator
};

#endif
