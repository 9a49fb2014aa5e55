// The console: the standard descriptors, how standard output is buffered
// and whether its line ends are translated, and one key press.
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

// Opens the null device on each of standard input, output and error that is
// closed, so that no file opened later takes its number and receives what
// was meant for the console. Call first, before anything is opened.
// Returns nonzero when standard output was one of them.
int ConsoleEnsureStandardDescriptors();

// Nonzero when standard output is a console (a terminal).
int ConsoleIsOutput();

// Nonzero when ConsoleEnsureStandardDescriptors found standard input closed:
// what reads from it then reads the null device.
int ConsoleInputWasClosed();

// Unbuffered when standard output is a console, so prompts show before a
// wait; otherwise collected in a fixed 4096-byte buffer.
void ConsoleSetUpOutput();

// Standard output then writes its bytes as given, where the C runtime would
// turn each LF into CR LF: output that programs read is the same on every
// platform. Call before the first write to standard output.
void ConsoleOutputAsWritten();

// Waits for one key at the console itself (not standard input), in raw
// mode, then writes the key's character back to the console and restores
// the console's mode. Returns at once when there is no console to read.
// A signal that ends the process during the wait restores the mode first.
void ConsoleWaitForKey();

#endif
