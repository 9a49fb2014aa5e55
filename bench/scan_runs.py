"""Runs one whole scan as a process and measures it: wall time, peak
resident size, and what it printed.

Output goes either to a file (redirected) or to a pseudo-terminal that the
process has as its controlling terminal, so that its final key wait is
answered by us. A redirected run gets a session of its own and so no
terminal: its key wait ends at once and it can never read the user's keys.
"""
import errno
import fcntl
import os
import pty
import select
import subprocess
import tempfile
import termios
import threading
import time

CHANNEL = b"lobby\n"
KEY_PROMPT = b"Enter any key to exit: "
RUN_LIMIT_S = 120.0
READ_CHUNK = 4096


class ScanRun:
    def __init__(self, wall_s, peak_rss_kib, output, status, cpu_s=0.0):
        self.wall_s = wall_s
        self.peak_rss_kib = peak_rss_kib
        self.output = output
        self.status = status
        self.cpu_s = cpu_s  # user and system time of the process, every thread


def _take_terminal():
    # Runs in the child after setsid(): stdin, the pty's slave, becomes its terminal.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def _wait_with_limit(process):
    """Waits for the process, killing it by pid if it overruns; gives (status, rusage)."""
    killer = threading.Timer(RUN_LIMIT_S, lambda: _kill_quietly(process.pid))
    killer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        killer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage


def _kill_quietly(pid):
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass


def run_redirected(command, env):
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=out,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        process.stdin.write(CHANNEL)
        process.stdin.close()
        status, usage = _wait_with_limit(process)
        wall = time.perf_counter() - start
        out.seek(0)
        return ScanRun(wall, usage.ru_maxrss, out.read(), status, usage.ru_utime + usage.ru_stime)


def run_on_terminal(command, env):
    master, slave = pty.openpty()
    try:
        start = time.perf_counter()
        process = subprocess.Popen(command, env=env, stdin=slave, stdout=slave, stderr=slave,
                                   start_new_session=True, preexec_fn=_take_terminal)
        os.close(slave)
        slave = -1
        os.write(master, CHANNEL)
        output = _talk_to_terminal(master)
        status, usage = _wait_with_limit(process)
        wall = time.perf_counter() - start
        return ScanRun(wall, usage.ru_maxrss, output, status, usage.ru_utime + usage.ru_stime)
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)


def _talk_to_terminal(master):
    """Reads all the process writes to its terminal; presses a key at the prompt."""
    output = b""
    key_sent = False
    deadline = time.monotonic() + RUN_LIMIT_S
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(master, READ_CHUNK)
        except OSError as error:
            if error.errno == errno.EIO:  # every slave closed: the process is gone
                break
            raise
        if not chunk:
            break
        output += chunk
        if not key_sent and output.endswith(KEY_PROMPT):
            os.write(master, b"x")
            key_sent = True
    return output


def reports_in(output):
    return output.count(b" has ops according to ")
