// The console: how standard output is buffered, and one key press.
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

// Unbuffered when standard output is a console, so prompts show before a
// wait; otherwise collected in a fixed 4096-byte buffer.
void ConsoleSetUpOutput();

// Waits for one key at the console itself (not standard input), in raw
// mode, then writes the key's character back to the console and restores
// the console's mode. Returns at once when there is no console to read.
void ConsoleWaitForKey();

#endif
