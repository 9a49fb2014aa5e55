/*
 * A plain Sleep that holds up only the calling thread.
 */
#include "platform/pause.h"

#include <windows.h>

void PauseMs(unsigned milliseconds) { Sleep(milliseconds); }
