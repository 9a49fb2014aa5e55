// The live view's screen through ncurses's wide-character build: newterm
// on standard output, so that the terminfo database gives the sequences
// and ncurses sends only the cells that changed.
#include <curses.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "live/live_screen.h"
#include "live/live_terminal_type.h"
#include "live/live_text.h"
#include "platform/stop_wait.h"
#include "platform/terminal_screen.h"
#include "text/utf8.h"

namespace {

SCREEN* liveScreen = nullptr;
FILE* keys = nullptr;  // the terminal's own, when there is one to read
int lost = 0;          // a write to the terminal failed: nothing more is sent
int colours = 0;       // colour pairs set up
attr_t kindAttributes[kLiveKindCount];
short kindPairs[kLiveKindCount];

// Colour pair k for kind k; the terminal's own background.
void SetUpColours() {
    const char* noColour = getenv("NO_COLOR");
    colours = (noColour == nullptr || noColour[0] == '\0') && has_colors() && start_color() == OK;
    const short kForeground[kLiveKindCount] = {-1, COLOR_GREEN, COLOR_YELLOW, COLOR_MAGENTA, COLOR_RED, COLOR_CYAN};
    for (int kind = 0; kind < kLiveKindCount; ++kind) {
        kindAttributes[kind] = A_NORMAL;
        kindPairs[kind] = 0;
        if (!colours || kind == kLiveEmpty) continue;
        use_default_colors();
        init_pair(static_cast<short>(kind), kForeground[kind], -1);
        kindAttributes[kind] = A_BOLD;
        kindPairs[kind] = static_cast<short>(kind);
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
        if (!LiveCapabilityIsString(value)) continue;
        size_t n = strlen(value);
        if (length + n > sizeof bytes) break;
        for (size_t i = 0; i < n; ++i) bytes[length++] = value[i];
    }
    TerminalGuardArm(bytes, length);
}

// Keys from the terminal itself, whatever standard input is; none without one.
void OpenKeys() {
    int fd = TerminalOpenKeys();
    keys = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (keys == nullptr && fd >= 0) close(fd);
    if (keys != nullptr) StopWaitInputFrom(fd);
}

void CloseKeys() {
    if (keys == nullptr) return;
    StopWaitInputFrom(-1);
    fclose(keys);
    keys = nullptr;
}

void SetModes() {
    cbreak();  // Ctrl+C stays a signal, as everywhere in the watch
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    typeahead(-1);  // a frame is sent whole, keys or not
    curs_set(0);
}

}  // namespace

int LiveScreenOpen(char* why, size_t whySize) {
    fflush(stdout);
    if (!TerminalTake()) {
        snprintf(why, whySize, "--live needs a terminal on standard output");
        return 0;
    }
    if (!LiveTerminalTypeFits(why, whySize)) {
        TerminalGuardDisarm();
        return 0;
    }
    int utf8 = TerminalTakeLocale();  // before newterm, which reads it
    OpenKeys();
    liveScreen = newterm(nullptr, stdout, keys != nullptr ? keys : stdin);
    if (liveScreen == nullptr) {
        TerminalGuardDisarm();
        CloseKeys();
        TerminalReleaseLocale();
        snprintf(why, whySize, "--live: the terminal cannot be opened");
        return 0;
    }
    ArmTheGuard();
    SetModes();
    SetUpColours();
    LiveTextShowCharacters(utf8 ? TerminalCharacterColumns : nullptr);
    lost = 0;
    return 1;
}

int LiveScreenReadsKeys() { return keys != nullptr; }

int LiveScreenInForeground() { return TerminalInForeground(); }

void LiveScreenSize(int* rows, int* columns) {
    *rows = LINES;
    *columns = COLS;
}

void LiveScreenPut(int row, const LiveLine& line) {
    move(row, 0);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line.text);
    for (int at = 0; at < line.length;) {
        unsigned codePoint = '?';
        int length = ReadUtf8(text + at, &codePoint);
        LiveKind kind = line.colour[at];
        at += length > 0 ? length : 1;  // the layout writes valid UTF-8 only
        if (codePoint < 0x80) {
            addch(codePoint | kindAttributes[kind] | COLOR_PAIR(kindPairs[kind]));
            continue;
        }
        // A character that joins the one before it goes into that cell.
        const wchar_t wide[2] = {static_cast<wchar_t>(codePoint), L'\0'};
        cchar_t cell;
        setcchar(&cell, wide, kindAttributes[kind], kindPairs[kind], nullptr);
        add_wch(&cell);
    }
    // A full last line would scroll the window: the cursor stays on it instead.
    if (line.columns < COLS) clrtoeol();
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
    if (keys == nullptr) return kLiveNoKey;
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
            case 'L' & 0x1F: return kLiveKeyRepaint;
            case KEY_RESIZE: continue;  // ours come through LiveScreenResize
            default: return kLiveKeyOther;
        }
    }
}

void LiveScreenResize() {
    int rows = 0;
    int columns = 0;
    if (TerminalWindowSize(&rows, &columns)) resizeterm(rows, columns);
    LiveScreenRepaint();  // what the terminal kept of the old size is not known
}

void LiveScreenRepaint() { clearok(curscr, TRUE); }

void LiveScreenTakeBack() {
    reset_prog_mode();  // the keypad's mode too
    const char* alternate = tigetstr("smcup");
    if (LiveCapabilityIsString(alternate)) putp(alternate);  // a program run meanwhile may have left it
    curs_set(1);  // what ncurses believes is shown may not be: hidden again, for sure
    curs_set(0);
    LiveScreenResize();
}

void LiveScreenClose() {
    if (liveScreen == nullptr) return;
    endwin();
    TerminalGuardDisarm();
    delscreen(liveScreen);
    liveScreen = nullptr;
    CloseKeys();
    LiveTextShowCharacters(nullptr);
    TerminalReleaseLocale();
}
