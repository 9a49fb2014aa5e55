"""A run of opscan --live on a pseudo-terminal of a given size, its output
fed to a pyte screen (the terminal emulator library Debian ships as
python3-pyte), so that a test reads the screen a person would see."""

import fcntl
import os
import resource
import select
import struct
import subprocess
import sys
import termios
import time

import e2e_config
from chat_network import end_process, start_process
from opscan_runs import environment

try:
    import pyte
except ImportError:  # a python3 of one's own (pyenv, a venv) beside Debian's package
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

# The terminal type pyte emulates: it knows no alternate screen and none of
# xterm's repeat or scroll-by-count sequences, which ncurses would send for xterm.
TERM = "linux"


def _set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def _no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def _child_setup(controlling, stdin):
    def setup():
        _no_core_dump()  # a test that ends it by SIGSEGV leaves no core file behind
        if controlling:
            fcntl.ioctl(1, termios.TIOCSCTTY, 0)  # standard output is the pty, whatever standard input is
        if stdin == "closed":
            os.close(0)
    return setup


def terminal_key(name, term=TERM):
    """A terminfo string of the terminal type: the bytes a key sends (kcud1, knp ...) or a screen's (rmcup)."""
    return subprocess.run(["tput", "-T", term, name], check=True, capture_output=True).stdout


class LiveRun:
    """opscan on a fresh pty of rows x columns, its controlling terminal
    unless controlling is False; stderr to a pipe of its own. With another
    terminal type than pyte's, read the bytes written, not the screen.
    Standard input is the pty too, or as `stdin` says: "null" (/dev/null),
    "closed", or bytes, written to a pipe whose end is then closed; stderr
    "tty" puts standard error on the pty as well. `command` runs something
    else in opscan's place (a shell). The locale is C.UTF-8 unless env sets
    another."""

    def __init__(self, test_case, settings, args, rows=24, columns=120, controlling=True, env=None, term=TERM,
                 stdin="tty", stderr="pipe", command=None):
        self.master, self.slave = os.openpty()
        _set_size(self.slave, rows, columns)
        self.slave_path = os.ttyname(self.slave)
        self.modes_before = self.stty()
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        variables = {"TERM": term}
        variables.update(settings)
        full = environment(variables)
        for name in ("NO_COLOR", "LANG", "LANGUAGE") + tuple(n for n in full if n.startswith("LC_")):
            full.pop(name, None)
        full["LC_ALL"] = "C.UTF-8"
        full.update(env or {})
        reader = None
        if isinstance(stdin, bytes):
            reader, writer = os.pipe()
            os.write(writer, stdin)
            os.close(writer)
        given = {"tty": self.slave, "null": subprocess.DEVNULL, "closed": subprocess.DEVNULL}.get(stdin, reader)
        self.process = start_process(
            (command or e2e_config.opscan_command) + list(args), stdin=given, stdout=self.slave,
            stderr=self.slave if stderr == "tty" else subprocess.PIPE, env=full, start_new_session=True,
            preexec_fn=_child_setup(controlling, stdin))
        if reader is not None:
            os.close(reader)
        self.master_open = True
        test_case.addCleanup(self._clean_up)

    def _clean_up(self):
        end_process(self.process)
        if self.process.stderr is not None:
            self.process.stderr.close()
        if self.master_open:
            os.close(self.master)
        os.close(self.slave)

    def stty(self):
        """The terminal's modes as `stty -a` shows them."""
        with open(self.slave_path, "rb") as tty:
            return subprocess.run(["stty", "-a"], stdin=tty, check=True, capture_output=True).stdout.decode()

    def _read_some(self, seconds):
        if not self.master_open or not select.select([self.master], [], [], seconds)[0]:
            return
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return
        self.output += chunk
        self.stream.feed(chunk)

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def wait_for(self, predicate, what, seconds=e2e_config.PROCESS_SECONDS):
        """Reads output until predicate(self) holds; fails with the screen as it is."""
        deadline = time.monotonic() + seconds
        while not predicate(self):
            if time.monotonic() > deadline:
                raise AssertionError("never saw %s; the screen:\n%s" % (what, "\n".join(self.lines())))
            self._read_some(0.05)

    def wait_for_text(self, text, seconds=e2e_config.PROCESS_SECONDS):
        self.wait_for(lambda run: any(text in line for line in run.lines()), repr(text), seconds)

    def row_of(self, text):
        """The screen line that holds text, and its number."""
        for number, line in enumerate(self.lines()):
            if text in line:
                return number, line
        raise AssertionError("no line holds %r:\n%s" % (text, "\n".join(self.lines())))

    def cell(self, row, column):
        """(character, foreground colour) of one cell."""
        char = self.screen.buffer[row][column]
        return char.data, char.fg

    def type(self, keys):
        os.write(self.master, keys)

    def write_over(self, data):
        """What another process writing to the terminal would put on it."""
        os.write(self.slave, data)

    def read_for(self, seconds):
        """Reads what comes for this long."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._read_some(min(0.05, max(0.0, deadline - time.monotonic())))

    def resize(self, rows, columns):
        """The window changes size: the kernel sends SIGWINCH to the terminal's foreground group."""
        self._read_some(0.2)
        _set_size(self.master, rows, columns)
        self.screen.resize(rows, columns)

    def hang_up(self):
        """Closes the terminal's master side: every later write to it fails."""
        os.close(self.master)
        self.master_open = False

    def finish(self, seconds=e2e_config.PROCESS_SECONDS):
        """Waits for the exit, reading what it writes; returns (status, stderr text)."""
        deadline = time.monotonic() + seconds
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("opscan did not exit; the screen:\n%s" % "\n".join(self.lines()))
            self._read_some(0.05)
        self._read_some(0.1)
        while self.master_open and select.select([self.master], [], [], 0)[0]:
            before = len(self.output)
            self._read_some(0)
            if len(self.output) == before:
                break
        err = self.process.stderr.read().decode(errors="replace") if self.process.stderr is not None else ""
        return self.process.returncode, err
