// What a run runs with, as plain data: the servers, the channel, the logon,
// the limits. The command line and the environment fill it (cli/settings.h);
// the visits and the writers only read it.
#ifndef VISIT_SETTINGS_H
#define VISIT_SETTINGS_H

#include <stdint.h>

#include "text/shown_text.h"
#include "visit/channel_name.h"
#include "visit/server_list.h"
#include "visit/visit_plan.h"

struct RunSettings {
    ServerList servers;
    char channel[kChannelSize];  // the CHANNEL operand, or the word read for it; "": not yet given
    Logon logon;
    const char* logPath;    // nullptr: no log
    const char* logOrigin;  // where logPath came from, to name it in messages
    unsigned timeoutMs;     // 0: none
    unsigned maxTimeMs;     // the whole scan's limit, and each watch round's; 0: none
    int parallel;           // visits at once; 0: one after the other, as always
    int readWholeList;      // read each channel's member list to its end, not to its first operator
};

#endif
