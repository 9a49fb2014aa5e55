// Windows has no full-screen view (the live view needs a terminal library
// that the Win32 build does not carry): nothing is ever taken or armed.
#include "platform/terminal_screen.h"

int TerminalHungUp() { return 0; }

int TerminalTake() { return 0; }

void TerminalGuardArm(const char*, size_t) {}

void TerminalRestore() {}

void TerminalGuardDisarm() {}

int TerminalTakeResize() { return 0; }

int TerminalTakeContinue() { return 0; }

int TerminalInForeground() { return 1; }

int TerminalOpenKeys() { return -1; }

int TerminalTakeLocale() { return 0; }

void TerminalReleaseLocale() {}

int TerminalCharacterColumns(unsigned) { return -1; }

int TerminalWindowSize(int*, int*) { return 0; }
