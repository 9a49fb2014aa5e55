// The Win32 build carries no terminal library: there is no live screen,
// and the watch writes its change lines instead.
#include <stdio.h>

#include "live/live_screen.h"

int LiveScreenOpen(char* why, size_t whySize) {
    snprintf(why, whySize, "the live view is not available on Windows; writing the change lines instead");
    return 0;
}

int LiveScreenReadsKeys() { return 0; }

int LiveScreenInForeground() { return 1; }

void LiveScreenSize(int* rows, int* columns) {
    *rows = 0;
    *columns = 0;
}

void LiveScreenPut(int, const LiveLine&) {}

void LiveScreenClearFrom(int) {}

int LiveScreenShow() { return 1; }

LiveKey LiveScreenKey() { return kLiveNoKey; }

void LiveScreenResize() {}

void LiveScreenRepaint() {}

void LiveScreenTakeBack() {}

void LiveScreenClose() {}
