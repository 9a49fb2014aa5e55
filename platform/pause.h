// A fixed pause of the caller's thread.
#ifndef PLATFORM_PAUSE_H
#define PLATFORM_PAUSE_H

void PauseMs(unsigned milliseconds);

#endif
