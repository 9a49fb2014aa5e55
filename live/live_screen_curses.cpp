// The live view's screen through ncurses: newterm on standard output, so
// that the terminfo database gives the sequences and ncurses sends only
// the cells that changed.
#include <curses.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "live/live_screen.h"
#include "platform/terminal_screen.h"

namespace {

SCREEN* liveScreen = nullptr;
int lost = 0;     // a write to the terminal failed: nothing more is sent
int colours = 0;  // colour pairs set up
chtype kindAttributes[kLiveKindCount];

// Colour pair k + 1 for kind k; the terminal's own background.
void SetUpColours() {
    const char* noColour = getenv("NO_COLOR");
    colours = (noColour == nullptr || noColour[0] == '\0') && has_colors() && start_color() == OK;
    const short kForeground[kLiveKindCount] = {-1, COLOR_GREEN, COLOR_YELLOW, COLOR_MAGENTA, COLOR_RED, COLOR_CYAN};
    for (int kind = 0; kind < kLiveKindCount; ++kind) {
        kindAttributes[kind] = A_NORMAL;
        if (!colours || kind == kLiveEmpty) continue;
        use_default_colors();
        init_pair(static_cast<short>(kind), kForeground[kind], -1);
        kindAttributes[kind] = COLOR_PAIR(kind) | A_BOLD;
    }
}

// What endwin writes, for the guard that puts the terminal back from a
// signal handler: attributes off, cursor shown, keypad off, the normal screen.
void ArmTheGuard() {
    const char* const kCapabilities[] = {"sgr0", "cnorm", "rmkx", "rmcup"};
    char bytes[kTerminalExitBytesMax];
    size_t length = 0;
    for (const char* name : kCapabilities) {
        const char* value = tigetstr(name);
        if (value == nullptr || reinterpret_cast<intptr_t>(value) == -1) continue;  // absent, or not a string
        size_t n = strlen(value);
        if (length + n > sizeof bytes) break;
        for (size_t i = 0; i < n; ++i) bytes[length++] = value[i];
    }
    TerminalGuardArm(bytes, length);
}

}  // namespace

int LiveScreenOpen(char* why, size_t whySize) {
    fflush(stdout);
    if (!TerminalTake()) {
        snprintf(why, whySize, "--live needs a terminal on standard output");
        return 0;
    }
    liveScreen = newterm(nullptr, stdout, stdin);
    if (liveScreen == nullptr) {
        TerminalGuardDisarm();
        const char* term = getenv("TERM");
        snprintf(why, whySize, "--live: the terminal type %s is not known", term != nullptr ? term : "(none)");
        return 0;
    }
    ArmTheGuard();
    cbreak();  // Ctrl+C stays a signal, as everywhere in the watch
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    SetUpColours();
    lost = 0;
    return 1;
}

void LiveScreenSize(int* rows, int* columns) {
    *rows = LINES;
    *columns = COLS;
}

void LiveScreenPut(int row, const LiveLine& line) {
    move(row, 0);
    for (int column = 0; column < line.length && column < COLS; ++column) {
        addch(static_cast<unsigned char>(line.text[column]) | kindAttributes[line.colour[column]]);
    }
    // A full last line would scroll the window: the cursor stays on it instead.
    if (line.length < COLS) clrtoeol();
}

void LiveScreenClearFrom(int row) {
    if (row >= LINES) return;
    move(row, 0);
    clrtobot();
}

int LiveScreenShow() {
    if (lost) return 0;
    errno = 0;
    refresh();
    // ncurses keeps quiet about a failed write; it leaves errno set.
    int error = errno;
    if (error == EIO || error == EPIPE || error == EBADF || error == ENOSPC || error == ENXIO || TerminalHungUp()) {
        lost = 1;
        errno = error != 0 ? error : EIO;
        return 0;
    }
    return 1;
}

LiveKey LiveScreenKey() {
    for (;;) {
        int key = getch();
        switch (key) {
            case ERR: return kLiveNoKey;
            case 'q':
            case 'Q': return kLiveKeyQuit;
            case 'r':
            case 'R': return kLiveKeyReset;
            case 'p':
            case 'P': return kLiveKeyPause;
            case KEY_UP: return kLiveKeyUp;
            case KEY_DOWN: return kLiveKeyDown;
            case KEY_PPAGE: return kLiveKeyPageUp;
            case KEY_NPAGE:
            case ' ': return kLiveKeyPageDown;
            case KEY_HOME: return kLiveKeyHome;
            case KEY_END: return kLiveKeyEnd;
            case KEY_RESIZE: continue;  // ours come through LiveScreenResize
            default: return kLiveKeyOther;
        }
    }
}

void LiveScreenResize() {
    int rows = 0;
    int columns = 0;
    if (!TerminalWindowSize(&rows, &columns)) return;
    resizeterm(rows, columns);
    clearok(curscr, TRUE);  // what the terminal kept of the old size is not known
}

void LiveScreenClose() {
    if (liveScreen == nullptr) return;
    endwin();
    TerminalGuardDisarm();
    delscreen(liveScreen);
    liveScreen = nullptr;
}
