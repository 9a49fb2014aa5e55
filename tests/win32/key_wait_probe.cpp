// Runs the console key wait once and reports the console's input mode
// during and after it, for console_cases.py to read off the screen.
// Exit status 0 when the wait was raw and the previous mode came back.
#include <stdio.h>
#include <windows.h>

#include "platform/console.h"

namespace {

const DWORD kCookedBits = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// Cooked input with insert mode and extended flags: bits the wait must leave alone.
const DWORD kStartMode = kCookedBits | ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS;
const DWORD kWatchPollMs = 5;
const int kWatchPollsMax = 12000;  // a minute

HANDLE consoleInput;
volatile LONG waitOver = 0;
volatile DWORD modeDuringWait = kStartMode;

// Notes the first mode other than the starting one while the wait runs.
DWORD WINAPI WatchMode(void*) {
    for (int poll = 0; poll < kWatchPollsMax && !waitOver; ++poll) {
        DWORD mode;
        if (GetConsoleMode(consoleInput, &mode) && mode != kStartMode) {
            modeDuringWait = mode;
            return 0;
        }
        Sleep(kWatchPollMs);
    }
    return 0;
}

}  // namespace

int main() {
    consoleInput = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (consoleInput == INVALID_HANDLE_VALUE || !SetConsoleMode(consoleInput, kStartMode)) {
        printf("probe: no console\n");
        return 2;
    }
    HANDLE watcher = CreateThread(nullptr, 0, WatchMode, nullptr, 0, nullptr);
    printf("probe: press a key\n");
    fflush(stdout);
    ConsoleWaitForKey();
    InterlockedExchange(&waitOver, 1);
    WaitForSingleObject(watcher, INFINITE);

    DWORD after = 0;
    GetConsoleMode(consoleInput, &after);
    int raw = (modeDuringWait & kCookedBits) == 0;
    int restored = after == kStartMode;
    printf("probe: raw during the wait %s, mode afterwards %s\n", raw ? "yes" : "no",
           restored ? "restored" : "changed");
    return raw && restored ? 0 : 1;
}
