"""A program on a console screen: a detached tmux window that the test types
at with send-keys and reads with capture-pane.

Wine's console draws with terminal escape sequences, so the bytes it writes
are not the program's text; the screen they leave is."""

import os
import shlex
import subprocess
import termios
import time

import e2e_config

SCREEN_WIDTH, SCREEN_HEIGHT = 200, 60
POLL_SECONDS = 0.05
EXIT_MARK = "EXIT="


class ConsoleScreen:
    """Runs `command` (a list of words) in its own tmux server, its standard
    output on the screen or in the file stdout_path; ends it by its pid."""

    def __init__(self, test_case, command, env, stdout_path=None):
        self.socket_name = "opscan-wine-%d-%d" % (os.getpid(), id(self))
        self.env = env
        program = " ".join(shlex.quote(w) for w in command)
        if stdout_path is not None:
            program += " >" + shlex.quote(stdout_path)
        # Ctrl+Z is a key on a Windows console (end of input), not the terminal's
        # suspend. The shell reports the exit status on the screen, then keeps the window open.
        shell = "stty susp undef; %s; echo %s$?; exec sleep %d" % (program, EXIT_MARK, e2e_config.PROCESS_SECONDS * 2)
        self._tmux("new-session", "-d", "-s", "case", "-x", str(SCREEN_WIDTH), "-y", str(SCREEN_HEIGHT), shell)
        self.server_pid = int(self._tmux("display-message", "-p", "-t", "case", "#{pid}").strip())
        self.tty = self._tmux("display-message", "-p", "-t", "case", "#{pane_tty}").strip()
        self.console_ready = False
        test_case.addCleanup(self._close)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket_name] + list(args), env=self.env, check=True,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=e2e_config.STOP_SECONDS * 2).stdout

    def _close(self):
        try:
            os.kill(self.server_pid, 15)
        except ProcessLookupError:
            pass

    def lines(self):
        """The screen's lines, trailing blanks dropped, empty lines at the bottom too."""
        lines = [line.rstrip() for line in self._tmux("capture-pane", "-p", "-t", "case").split("\n")]
        while lines and lines[-1] == "":
            lines.pop()
        return lines

    def send(self, *keys):
        """tmux key names (Enter, F5, Up, C-c) or literal text."""
        if not self.console_ready:
            self._wait_for_console_input()
        self._tmux("send-keys", "-t", "case", *keys)

    def _wait_for_console_input(self, seconds=e2e_config.PROCESS_SECONDS):
        # Wine's console takes the terminal over (no echo, no line editing) some
        # time after the program starts; keys typed before that are the terminal's.
        fd = os.open(self.tty, os.O_RDWR | os.O_NOCTTY)
        try:
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if termios.tcgetattr(fd)[3] & (termios.ECHO | termios.ICANON) == 0:
                    self.console_ready = True
                    return
                time.sleep(POLL_SECONDS)
        finally:
            os.close(fd)
        raise AssertionError("Wine's console never took the terminal over:\n%s" % "\n".join(self.lines()))

    def wait_until(self, predicate, what, seconds=e2e_config.PROCESS_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            lines = self.lines()
            if predicate(lines):
                return lines
            time.sleep(POLL_SECONDS)
        raise AssertionError("the screen never showed %s:\n%s" % (what, "\n".join(self.lines())))

    def wait_for_text(self, text, seconds=e2e_config.PROCESS_SECONDS):
        return self.wait_until(lambda lines: any(text in line for line in lines), repr(text), seconds)

    def finish(self):
        """Waits for the program's end; returns (exit status, the screen's lines before the status)."""
        lines = self.wait_until(lambda lines: any(l.startswith(EXIT_MARK) for l in lines), "the program's end")
        at = next(i for i, l in enumerate(lines) if l.startswith(EXIT_MARK))
        return int(lines[at][len(EXIT_MARK):]), lines[:at]


def screen_lines(text):
    """What console text leaves on the screen, line by line."""
    lines = [line.rstrip() for line in text.replace("\r\n", "\n").split("\n")]
    while lines and lines[-1] == "":
        lines.pop()
    return lines
