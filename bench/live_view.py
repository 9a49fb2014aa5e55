"""The live view of a watch with 64 servers and -j 64, on a pseudo-terminal
of 24 rows x 120 columns (TERM=xterm-256color), against one chatnet whose
last four servers change operator at every visit and whose others never
change.

What it measures, from the terminal's side and from the process:
- the bytes written to the terminal per round (every round but the first
  and the last, median; every row shown gets a cell and new figures each round), beside
  the bytes of round 1, which drew the whole screen;
- the CPU time of the thread that draws (the main thread: it waits for the
  visits, formats the rows and drives ncurses) per round, median, beside the
  same thread of the plain watch writing its lines to /dev/null.
"""
import fcntl
import os
import select
import statistics
import struct
import subprocess
import termios
import time

from parallel_scans import ChatnetOperators, ParallelBenchError, end_by_pid

ADDRESSES = ["127.77.10.%d" % i for i in range(1, 65)]
CHANGING = 4  # the last servers take turns between two operators
INTERVAL_S = 1.5
FULL_ROUNDS = 20
SMOKE_ROUNDS = 3
EARLY_S = 0.3  # a round's output begins after its start: bytes are counted from this long before it
ROWS, COLUMNS = 24, 120
SCRIPT = "  logon\n  join\n  answer\n  close\n"


def _scenario(rounds):
    parts = []
    for index, address in enumerate(ADDRESSES):
        if index < len(ADDRESSES) - CHANGING:
            parts.append("server %s\n  channel lobby\n    member alice 0012\n%s" % (address, SCRIPT))
            continue
        parts.append("server %s\n  channel lobby\n    member alice 0012\n%s" % (address, SCRIPT))
        for visit in range(2, rounds + 2):
            parts.append("from connection %d\n  channel lobby\n    member %s 0012\n%s"
                         % (visit, "bob" if visit % 2 == 0 else "alice", SCRIPT))
    return "".join(parts)


def _main_thread_cpu_ns(pid):
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
            return int(f.read().split()[0])
    except OSError:  # it just ended
        return 0


def _env():
    env = dict(os.environ, OPSCAN_SERVERS=",".join(ADDRESSES), TERM="xterm-256color")
    for name in ("OPSCAN_LOG", "OPSCAN_PASSWORD", "OPSCAN_PARALLEL", "OPSCAN_TIMEOUT", "NO_COLOR"):
        env.pop(name, None)
    return env


def _take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def _run(build, rounds, live):
    """Runs the watch for `rounds`; gives the bytes written to the terminal
    per round and the main thread's CPU ns per round."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    command = [os.path.join(build, "opscan"), "--watch=%g" % INTERVAL_S, "-j", "64", "-t", "5",
               "--count=%d" % rounds, "lobby"]
    if live:
        command.insert(1, "--live")
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        process = subprocess.Popen(command, stdin=slave, stdout=slave if live else devnull, stderr=subprocess.PIPE,
                                   env=_env(), start_new_session=True, preexec_fn=_take_terminal)
    finally:
        os.close(devnull)
    started = time.monotonic()
    per_round = [0] * (rounds + 1)
    cpu = [0] * (rounds + 1)
    try:
        deadline = started + INTERVAL_S * rounds + 30
        boundary = 1
        while process.poll() is None and time.monotonic() < deadline:
            now = time.monotonic()
            # Round k's bytes and CPU: from EARLY_S before its start to EARLY_S before the next one's.
            while boundary <= rounds and now >= started + INTERVAL_S * boundary - EARLY_S:
                cpu[boundary] = _main_thread_cpu_ns(process.pid)
                boundary += 1
            if select.select([master], [], [], 0.02)[0]:
                chunk = os.read(master, 65536)
                index = min(rounds, int((now - started + EARLY_S) / INTERVAL_S))
                per_round[index] += len(chunk)
        status = end_by_pid(process)
    finally:
        os.close(master)
        os.close(slave)
        process.stderr.close()
    if status != 0:
        raise ParallelBenchError("the %s watch ended with status %d" % ("live" if live else "plain", status))
    cpu_per_round = [cpu[k + 1] - cpu[k] for k in range(1, rounds - 1)]
    return per_round[:rounds], cpu_per_round


def measure_live(build, smoke):
    rounds = SMOKE_ROUNDS if smoke else FULL_ROUNDS
    network = ChatnetOperators(os.path.join(build, "chatnet"), _scenario(rounds))
    with network:
        live_bytes, live_cpu = _run(build, rounds, live=True)
        _, plain_cpu = _run(build, rounds, live=False)
    later = live_bytes[1:rounds - 1]  # the first draws everything, the last ends the view
    return {"first_bytes": live_bytes[0], "round_bytes": statistics.median(later), "round_bytes_max": max(later),
            "live_cpu_ms": statistics.median(live_cpu) / 1e6, "plain_cpu_ms": statistics.median(plain_cpu) / 1e6,
            "rounds": rounds}
