// The console: output buffering and line ends, and one raw key read from the console's own input.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace {

enum { kOutputBufferSize = 4096 };
const unsigned char kPlainKeyLead = 0x00;
const unsigned char kEnhancedKeyLead = 0xE0;

char outputBuffer[kOutputBufferSize];

// What the close and break handler needs to put the console back.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

BOOL WINAPI RestoreOnBreak(DWORD) {
    SetConsoleMode(consoleInput, savedMode);
    return FALSE;  // the default handler then ends the process
}

int IsFunctionKey(WORD key) { return key >= VK_F1 && key <= VK_F24; }

int IsCursorOrEditingKey(WORD key) {
    switch (key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE: return 1;
        default: return 0;
    }
}

// The first byte of a key's two-byte code, as the C runtime's console reader
// gives it: 0xE0 for F11, F12 and the separate cursor block (0 with Alt held),
// 0 for F1 to F10 and the keypad's cursor keys.
unsigned char KeyCodeLead(const KEY_EVENT_RECORD& key) {
    if (key.wVirtualKeyCode == VK_F11 || key.wVirtualKeyCode == VK_F12) return kEnhancedKeyLead;
    const DWORD altKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
    if ((key.dwControlKeyState & ENHANCED_KEY) != 0 && (key.dwControlKeyState & altKeys) == 0) {
        return kEnhancedKeyLead;
    }
    return kPlainKeyLead;
}

// Waits for a key press that yields a character or is a function, cursor or
// editing key, and stores the byte to write back. Modifiers and lock keys
// alone are read and passed over. Returns 0 when the console cannot be read.
int ReadKey(HANDLE input, char* echo) {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count)) return 0;
        if (count != 1 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (!key.bKeyDown) continue;
        if (key.uChar.AsciiChar != 0) {
            *echo = key.uChar.AsciiChar;
            return 1;
        }
        if (IsFunctionKey(key.wVirtualKeyCode) || IsCursorOrEditingKey(key.wVirtualKeyCode)) {
            *echo = static_cast<char>(KeyCodeLead(key));
            return 1;
        }
    }
}

void WriteBack(char echo) {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteConsoleA(output, &echo, 1, &written, nullptr);
    // The shell's prompt then starts on a line of its own.
    WriteConsoleA(output, "\r\n", 2, &written, nullptr);
    CloseHandle(output);
}

}  // namespace

// The C runtime keeps descriptors 0 to 2 for the standard handles even when
// one is missing; a write to a missing one fails, and is reported as such.
int ConsoleEnsureStandardDescriptors() { return 0; }

// A missing standard input reads as empty there, and is not told apart.
int ConsoleInputWasClosed() { return 0; }

int ConsoleIsOutput() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void ConsoleSetUpOutput() {
    if (ConsoleIsOutput()) {
        setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    }
}

void ConsoleOutputAsWritten() { _setmode(_fileno(stdout), _O_BINARY); }

void ConsoleWaitForKey() {
    // The console's own input, not standard input, which may be redirected.
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    if (!GetConsoleMode(input, &savedMode)) {
        CloseHandle(input);
        return;
    }
    consoleInput = input;
    SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
    // No line editing, no echo, Ctrl+C an ordinary key, and cursor and
    // function keys as keys rather than escape sequences. A key typed just
    // before the switch still counts.
    const DWORD cookedBits =
        ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    SetConsoleMode(input, savedMode & ~cookedBits);

    char echo;
    if (ReadKey(input, &echo)) WriteBack(echo);

    // Keys pressed after the one read, and its release, are not left for the shell.
    FlushConsoleInputBuffer(input);
    SetConsoleMode(input, savedMode);
    SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
    consoleInput = INVALID_HANDLE_VALUE;
    CloseHandle(input);
}
