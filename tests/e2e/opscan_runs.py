"""Runs of the program under test: on a pseudo-terminal that is its
controlling terminal, or with no terminal at all and its output redirected."""

import fcntl
import os
import select
import subprocess
import tempfile
import termios
import time

import e2e_config
from chat_network import end_process, start_process

SETTINGS = ("OPSCAN_SERVERS", "OPSCAN_FAMILY", "OPSCAN_PASSWORD", "OPSCAN_LOG", "OPSCAN_ACCOUNT", "OPSCAN_TIMEOUT", "OPSCAN_MAX_TIME",
            "OPSCAN_PARALLEL")


def environment(settings):
    """This process's environment without the tool's settings, plus the given ones."""
    env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    env.update(settings)
    return env


def _take_terminal():
    # Runs in the child after setsid: the pty on stdin becomes its controlling terminal.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class _ProgramRun:
    """What both kinds of run share: the process, a signal to it, a bounded wait."""

    def signal(self, number):
        os.kill(self.process.pid, number)

    def _wait(self, seconds, output_so_far):
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError("opscan did not exit; output so far:\n%s" % output_so_far())


class TtyRun(_ProgramRun):
    """The program on a fresh pty; the test types at the master side."""

    def __init__(self, test_case, settings, args=()):
        self.master, self.slave = os.openpty()
        # No output processing: the master then reads the program's bytes as
        # written, LF not turned into CR LF, plus the terminal's echo of typing.
        modes = termios.tcgetattr(self.slave)
        modes[1] &= ~termios.OPOST
        termios.tcsetattr(self.slave, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(self.slave)
        self.output = b""
        self.process = start_process(
            e2e_config.opscan_command + list(args), stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=environment(settings), start_new_session=True, preexec_fn=_take_terminal)
        test_case.addCleanup(self._clean_up)

    def _clean_up(self):
        end_process(self.process)
        os.close(self.master)
        os.close(self.slave)

    def _read_some(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.output += os.read(self.master, 4096)
            except OSError:
                pass

    def text(self):
        return self.output.decode("latin-1")

    def read_until(self, expected, seconds=e2e_config.PROCESS_SECONDS):
        """Reads output until the text shows `expected`; fails with what came instead."""
        deadline = time.monotonic() + seconds
        while expected not in self.text():
            if time.monotonic() > deadline:
                raise AssertionError("never saw %r; output so far:\n%s" % (expected, self.text()))
            self._read_some(0.05)

    def type(self, keys):
        os.write(self.master, keys)

    def modes(self):
        return termios.tcgetattr(self.slave)

    def wait_for_raw_mode(self, seconds=e2e_config.PROCESS_SECONDS):
        """Waits until echo, line editing and signal keys are off; returns the modes."""
        deadline = time.monotonic() + seconds
        off = termios.ECHO | termios.ICANON | termios.ISIG
        while time.monotonic() < deadline:
            modes = self.modes()
            if modes[3] & off == 0:
                return modes
            self._read_some(0.02)
        raise AssertionError("the terminal never left line mode; output:\n%s" % self.text())

    def finish(self, seconds=e2e_config.PROCESS_SECONDS):
        """Waits for the exit, reads what is left; returns the exit status."""
        self._wait(seconds, self.text)
        self._read_some(0.1)
        while select.select([self.master], [], [], 0)[0]:
            before = len(self.output)
            self._read_some(0)
            if len(self.output) == before:
                break
        return self.process.returncode


class RedirectedRun(_ProgramRun):
    """The program with no controlling terminal: stdin from bytes, stdout to a file."""

    def __init__(self, test_case, settings, stdin_bytes=b"", args=(), wrapper=()):
        self._folder = tempfile.TemporaryDirectory(prefix="e2e-opscan-")
        test_case.addCleanup(self._folder.cleanup)
        self.stdout_path = os.path.join(self._folder.name, "stdout")
        self.stderr_path = os.path.join(self._folder.name, "stderr")
        stdin_path = os.path.join(self._folder.name, "stdin")
        with open(stdin_path, "wb") as f:
            f.write(stdin_bytes)
        with open(stdin_path, "rb") as stdin, open(self.stdout_path, "wb") as stdout, \
                open(self.stderr_path, "wb") as stderr:
            self.process = start_process(
                list(wrapper) + e2e_config.opscan_command + list(args), stdin=stdin, stdout=stdout, stderr=stderr,
                env=environment(settings), start_new_session=True)
        test_case.addCleanup(end_process, self.process)

    def finish(self, seconds=e2e_config.PROCESS_SECONDS):
        """Waits for the exit; returns (status, stdout text, stderr text)."""
        self._wait(seconds, self.stdout)
        return self.process.returncode, self.stdout(), self.stderr()

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("latin-1")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("latin-1")


def run_redirected(test_case, settings, stdin_bytes=b"", args=(), wrapper=()):
    """Runs the program to its exit: `args` follow the binary on its command
    line, which follows the `wrapper` command, if any."""
    return RedirectedRun(test_case, settings, stdin_bytes, args, wrapper).finish()


def with_limits(*limits):
    """A wrapper that runs the program under these shell limits, e.g. "-n 32", "-v 90000"."""
    return ["sh", "-c", " && ".join("ulimit %s" % limit for limit in limits) + ' || exit 97; exec "$0" "$@"']


def sanitized():
    """Whether the binary under test is built with a sanitizer, which reserves
    more address space than any limit a test could set leaves."""
    with open(e2e_config.opscan_command[-1], "rb") as f:
        binary = f.read()
    return any(mark in binary for mark in (b"__asan_init", b"__tsan_init", b"__msan_init"))


def checks_dynamic_types():
    """Whether the binary under test checks the dynamic type of each object
    it calls through (UBSan's vptr check), which reads memory through a pipe
    of its own: at a descriptor limit that leaves none, it reports an object
    of the right type as the wrong one. ThreadSanitizer's runtime carries
    that check's cache too, but its builds check no types."""
    with open(e2e_config.opscan_command[-1], "rb") as f:
        binary = f.read()
    return b"__ubsan_vptr_type_cache" in binary and b"__tsan_init" not in binary


def run_redirected_many(test_case, runs, at_once=8):
    """Runs (settings, stdin_bytes, args) triples, up to `at_once` at a time;
    returns their (status, stdout, stderr) in the order given."""
    results = []
    for start in range(0, len(runs), at_once):
        batch = [RedirectedRun(test_case, *run) for run in runs[start:start + at_once]]
        results.extend(run.finish() for run in batch)
    return results
