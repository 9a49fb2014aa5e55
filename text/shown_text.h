// What a user wrote, as a message shows it, and the room such messages take.
#ifndef TEXT_SHOWN_TEXT_H
#define TEXT_SHOWN_TEXT_H

#include <stddef.h>

enum {
    kSettingErrorSize = 400,  // a whole message: what it is about, then the reason
    kSettingNameRoom = 32,    // what it is about: "OPSCAN_PARALLEL: " or "--parallel: "
    kSettingReasonSize = kSettingErrorSize - kSettingNameRoom,
    kShownTextMax = 60,
    kShownTextSize = kShownTextMax * 4 + 8,  // every byte escaped, and "..."
};

// The `length` bytes at text, cut to kShownTextMax bytes and "...", with
// control bytes escaped so that a message never drives the terminal.
void ShowUserText(char* shown, size_t size, const char* text, size_t length);

#endif
