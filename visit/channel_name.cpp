#include "visit/channel_name.h"

#include <stdio.h>
#include <string.h>

#include "text/ascii.h"

int CheckChannel(const char* channel, char* why, size_t whySize) {
    size_t length = strlen(channel);
    const char* problem = nullptr;
    if (length == 0) {
        problem = "is empty";
    } else if (length >= kChannelSize) {
        problem = "is longer than 99 bytes";
    } else {
        for (const char* p = channel; *p != '\0' && problem == nullptr; ++p) {
            if (IsControlByte(*p)) problem = "holds a control byte";
        }
    }
    if (problem == nullptr) return 1;
    snprintf(why, whySize, "the channel %s", problem);
    return 0;
}
