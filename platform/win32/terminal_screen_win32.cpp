// Windows has no full-screen view (the live view needs a terminal library
// that the Win32 build does not carry): only the console test is real.
#include "platform/terminal_screen.h"

#include <windows.h>

int TerminalIsStandardOutput() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int TerminalIsStandardInput() { return 0; }

int TerminalHungUp() { return 0; }

int TerminalTake() { return 0; }

void TerminalGuardArm(const char*, size_t) {}

void TerminalRestore() {}

void TerminalGuardDisarm() {}

int TerminalTakeResize() { return 0; }

int TerminalWindowSize(int*, int*) { return 0; }
