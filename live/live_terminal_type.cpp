/*
 * Looks the terminal type up in the terminfo database, reports why it does not suit, and releases
 * the entry again before returning.
 */
#include "live/live_terminal_type.h"

#include <curses.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <term.h>
#include <unistd.h>

#include "text/bounded_text.h"

int LiveCapabilityIsString(const char* value) { return value != nullptr && reinterpret_cast<intptr_t>(value) != -1; }

int LiveTerminalTypeFits(char* why, size_t whySize) {
    const char* term = getenv("TERM");
    char shown[64];
    EscapeControlBytes(shown, sizeof shown, term != nullptr ? term : "(none)");
    int found = 0;
    // With a place for its error code, setupterm returns on failure instead of ending the process.
    if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
        snprintf(why, whySize, "--live: the terminal type %s is not known", shown);
        return 0;
    }
    // Asked before del_curterm, which frees the entry tigetstr reads.
    int moves = LiveCapabilityIsString(tigetstr("cup"));
    del_curterm(cur_term);
    if (!moves) snprintf(why, whySize, "--live: the terminal type %s cannot move the cursor", shown);
    return moves;
}
