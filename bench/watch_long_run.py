"""A long watch: 300 rounds of 64 servers with -j 64 against one chatnet
whose servers change from round to round (operators that come and go, a
channel that turns full, servers that are down, close or refuse).

What it proves, from the process itself (/proc and the exit-report shim,
asked on SIGUSR2), after round 10 and after the last round:
- peak resident size, open descriptors and threads are the same;
- heap allocations do not grow with rounds;
- every round is written once, in order: the last server changes at every
  visit, so each round ends with its line, and the lines of all rounds are
  exactly those the scenario's phases call for;
- CPU time while idle between rounds (every thread's, from schedstat, in ns)
  stays under 1 ms per round.
"""
import json
import os
import select
import signal
import subprocess
import tempfile
import time

from parallel_scans import ChatnetOperators, ParallelBenchError, end_by_pid

ADDRESSES = ["127.77.4.%d" % i for i in range(1, 65)]
FULL_ROUNDS = 300
SMOKE_ROUNDS = 3
EARLY_ROUND = 10
INTERVAL_S = 1.5  # a round takes about 1 s (the pause before the join), so each is followed by idle time
READY_S = 10.0
STOP_S = 10.0
LINE_LIMIT_S = 30.0
IDLE_MARGIN_S = 0.03  # the idle window ends this long before the next round is due


SCRIPT = "  logon\n  join\n  answer\n  close\n"  # each visit ends as soon as it is answered


def _behaviour(index, visit):
    """What server `index` does at its visit number `visit` (from 1): (kind, channel state, operator or None)."""
    kind = index % 8
    if index == len(ADDRESSES) - 1:  # the round marker: another operator at every visit
        return ("chat", "open", "alice" if visit % 2 else "bob")
    if kind == 0:
        return ("chat", "open", "alice")
    if kind == 1:  # alice and bob take turns every 7 visits
        return ("chat", "open", "alice" if (visit - 1) // 7 % 2 == 0 else "bob")
    if kind == 2:  # the operator leaves for 5 visits in every 15
        return ("chat", "open", None if (visit - 1) % 15 >= 10 else "carol")
    if kind == 3:
        return ("chat", "full", None)
    if kind == 4:
        return ("chat", "missing", None)
    if kind == 5:
        return ("down", None, None)
    if kind == 6:
        return ("close", None, None)
    return ("chat", "full" if (visit - 1) // 11 % 2 == 0 else "error", None)  # full and error take turns


def _result(behaviour):
    kind, state, operator = behaviour
    if kind == "down":
        return ("unreachable", None)
    if kind == "close":
        return ("no_operator", None)
    if state == "open":
        return ("operator", operator) if operator else ("no_operator", None)
    return ({"full": "channel_full", "missing": "channel_missing", "error": "error"}[state], None)


def _describe(behaviour):
    kind, state, operator = behaviour
    if kind != "chat":
        return kind + "\n"
    if state == "open":
        member = "%s 0012" % operator if operator else "a_user 0006"
        return "\n  channel lobby\n    member %s\n" % member + SCRIPT
    return "\n  channel lobby %s\n" % state + SCRIPT


def scenario_text(rounds):
    """Each server's first visit, then a phase wherever its behaviour changes."""
    parts = []
    for index, address in enumerate(ADDRESSES):
        first = _behaviour(index, 1)
        if first[0] == "down":
            parts.append("server %s down\n" % address)
            continue
        parts.append("server %s %s" % (address, _describe(first)))
        for visit in range(2, rounds + 2):
            now = _behaviour(index, visit)
            if now != _behaviour(index, visit - 1):
                parts.append("from connection %d %s" % (visit, _describe(now)))
    return "".join(parts)


def expected_lines(rounds):
    """(round, server, result, user) of every line the watch must write."""
    lines = []
    for visit in range(1, rounds + 1):
        for index, address in enumerate(ADDRESSES):
            now = _result(_behaviour(index, visit))
            if visit == 1 or now != _result(_behaviour(index, visit - 1)):
                lines.append((visit, address, now[0], now[1]))
    return lines


def _status_fields(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.split()[0] if value.split() else ""
    return fields


def _cpu_ns(pid):
    """Time on CPU of every thread of the process so far, in ns."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total


class Watch:
    """A watch (--json, channel lobby) under the exit-report shim, its JSON lines read as
    they come; `marker` is the last server of the list, whose line ends each round."""

    def __init__(self, build, options, marker, report_path, env_extra=None):
        env = dict(os.environ, BENCH_REPORT_FILE=report_path,
                   LD_PRELOAD=os.path.join(build, "bench", "libbench_exit_report.so"), **(env_extra or {}))
        for name in ("OPSCAN_LOG", "OPSCAN_PASSWORD", "OPSCAN_PARALLEL", "OPSCAN_TIMEOUT"):
            env.pop(name, None)
        self.marker = marker
        self.report_path = report_path
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [os.path.join(build, "opscan"), "--watch=%g" % INTERVAL_S, "--json"] + list(options) + ["lobby"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.pending = b""

    def next_line(self):
        deadline = time.monotonic() + LINE_LIMIT_S
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise ParallelBenchError("the watch wrote no line for %.0f s" % LINE_LIMIT_S)
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise ParallelBenchError("the watch ended early: %s" % self.process.stderr.read().decode())
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return json.loads(line)

    def await_round(self, round_number):
        """The (round, server, result, user) of each line up to the marker's, which must be of this round."""
        seen = []
        while not seen or seen[-1][1] != self.marker:
            line = self.next_line()
            seen.append((line["round"], line["server"], line["result"], line.get("user")))
        if seen[-1][0] != round_number:
            raise ParallelBenchError("round %d ended with a line of round %d" % (round_number, seen[-1][0]))
        return seen

    def sample(self):
        """Peak resident size, descriptors, threads and allocations now."""
        pid = self.process.pid
        before = os.stat(self.report_path).st_mtime_ns if os.path.exists(self.report_path) else 0
        os.kill(pid, signal.SIGUSR2)
        deadline = time.monotonic() + STOP_S
        while time.monotonic() < deadline:
            if os.path.exists(self.report_path) and os.stat(self.report_path).st_mtime_ns != before:
                text = open(self.report_path).read()
                if text.endswith("\n") and "peak_rss_kib" in text:
                    break
            time.sleep(0.01)
        report = dict(line.split() for line in open(self.report_path).read().splitlines())
        status = _status_fields(pid)
        return {"peak_rss_kib": int(status["VmHWM"]), "descriptors": len(os.listdir("/proc/%d/fd" % pid)),
                "threads": int(status["Threads"]), "allocations": int(report["allocations"])}

    def stop(self):
        status = end_by_pid(self.process)
        self.process.stdout.close()
        self.process.stderr.close()
        return status


def measure_watch(build, smoke):
    """Runs the watch; gives the samples after the early and the last round, the idle CPU
    per round (median and largest, ms), the rounds run and whether every line came once."""
    rounds = SMOKE_ROUNDS if smoke else FULL_ROUNDS
    early = 1 if smoke else EARLY_ROUND
    network = ChatnetOperators(os.path.join(build, "chatnet"), scenario_text(rounds))
    with network, tempfile.TemporaryDirectory(prefix="bench-watch-") as folder:
        watch = Watch(build, ["-j", "64", "-t", "5"], ADDRESSES[-1], os.path.join(folder, "report"),
                      {"OPSCAN_SERVERS": ",".join(ADDRESSES)})
        try:
            seen, samples, idle_ns = [], {}, []
            for round_number in range(1, rounds + 1):
                seen += watch.await_round(round_number)
                if round_number in (early, rounds):
                    samples[round_number] = watch.sample()
                elif round_number > early:
                    next_due = watch.started + INTERVAL_S * round_number
                    begin = _cpu_ns(watch.process.pid)
                    time.sleep(max(0.0, next_due - IDLE_MARGIN_S - time.monotonic()))
                    idle_ns.append(_cpu_ns(watch.process.pid) - begin)
        finally:
            status = watch.stop()
    if status != 0:
        raise ParallelBenchError("the watch ended with status %d on SIGTERM" % status)
    idle_ms = sorted(ns / 1e6 for ns in idle_ns) or [0.0]
    return {"rounds": rounds, "early": samples[early], "last": samples[rounds], "early_round": early,
            "idle_ms_median": idle_ms[len(idle_ms) // 2], "idle_ms_max": idle_ms[-1],
            "lines_exact": seen == expected_lines(rounds), "lines": len(seen)}
