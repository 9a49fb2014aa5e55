// Whether the terminal type suits a screen, asked of the terminfo database
// before the screen takes the terminal. Apart from the screen, since the
// database's header names its capabilities as macros.
#ifndef LIVE_LIVE_TERMINAL_TYPE_H
#define LIVE_LIVE_TERMINAL_TYPE_H

#include <stddef.h>

// 1 for a terminal type the database knows and that can put the cursor on
// any line; otherwise 0 with why. On one that cannot, a screen would be a
// single line, rewritten.
int LiveTerminalTypeFits(char* why, size_t whySize);

// Nonzero for what tigetstr gives for a string capability the terminal
// has (nullptr when absent, -1 when not a string).
int LiveCapabilityIsString(const char* value);

#endif
