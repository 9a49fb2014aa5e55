#!/usr/bin/env python3
"""Runs two opscan binaries on the same chatnet scenarios (the demo network,
and the one that changes for a watch) and diffs their outputs less the
timings: text, JSON, the check plugin, the metrics, the watch, refusals.
A refactoring that must not change a byte is proven by an empty diff.

    python3 tests/compare_binaries.py [--wrapper=CMD] OLD_OPSCAN NEW_OPSCAN CHATNET PORT

chatnet listens on 127.0.0.1 to 127.0.0.9 at PORT, started afresh for each
run so that a scenario's timeline starts with it. --wrapper runs both
binaries through CMD (--wrapper=wine for two Windows builds; chatnet stays
a program of this machine). Exit status 1 when any case differs. About
three minutes, natively."""
import argparse
import difflib
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--wrapper", default="", help="a command that runs each binary, as \"wine\"")
parser.add_argument("old")
parser.add_argument("new")
parser.add_argument("chatnet")
parser.add_argument("port", type=int)
arguments = parser.parse_args()
old, new, chatnet, port = arguments.old, arguments.new, arguments.chatnet, arguments.port
wrapper = shlex.split(arguments.wrapper)
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chatnet", "scenarios")
servers = ",".join("127.0.0.%d:%d" % (i, port) for i in range(1, 10))

TIMINGS = [
    (r'"elapsed_ms":\d+', '"elapsed_ms":T'),
    (r'"time":"[^"]*"', '"time":"T"'),
    (r'"(connect|answer)_ms":[\d.]+', r'"\1_ms":T'),
    (r' time=[\d.]+s', ' time=Ts'),
    (r'^(opscan_(connect|answer|visit|scan_duration|scan_timestamp)_seconds\{[^}]*\}) [\d.]+$', r'\1 T'),
    (r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ', 'TIME '),
    (r'\s+[\d.]+\s+(-|[\d.]+/[\d.]+/[\d.]+)$', ' T T'),  # the summary's longest run and answer times
]

def strip(text):
    lines = []
    for line in text.splitlines():
        for pattern, replacement in TIMINGS:
            line = re.sub(pattern, replacement, line)
        lines.append(line)
    return "\n".join(lines)

CASES = [
    ("text in turn", ["-n", "-t", "5", "-s", servers, "lobby"], None),
    ("text -j 9", ["-n", "-j", "9", "-t", "5", "-s", servers, "lobby"], None),
    ("text --all", ["-n", "-A", "-j", "9", "-t", "5", "-s", servers, "lobby"], None),
    ("text, channel from stdin", ["-t", "5", "-s", servers], "lobby\n"),
    ("text, another channel", ["-n", "-j", "9", "-t", "5", "-s", servers, "nowhere"], None),
    ("json in turn", ["--json", "-t", "5", "-s", servers, "lobby"], None),
    ("json -j 9 --all", ["--format=json", "-A", "-j", "9", "-t", "5", "-s", servers, "lobby"], None),
    ("nagios", ["--format=nagios", "-j", "9", "-s", servers, "lobby"], None),
    ("nagios -w -c", ["--format=nagios", "-j", "9", "-w", "3", "-c", "5:", "-s", servers, "lobby"], None),
    ("nagios refused", ["--format=nagios", "--bogus", "lobby"], None),
    ("nagios in a watch", ["--format=nagios", "--watch=1", "lobby"], None),
    ("nagios needs the operand", ["--format=nagios"], "lobby\n"),
    ("prometheus", ["--format=prometheus", "-j", "9", "-s", servers, "lobby"], None),
    ("prometheus --all", ["--format=prometheus", "-A", "-j", "9", "-s", servers, "lobby"], None),
    ("prometheus watch without -o", ["--format=prometheus", "--watch=1", "lobby"], None),
    ("bad format", ["--format=xml", "lobby"], None),
    ("watch text", ["--watch=1", "--count=3", "-j", "9", "-t", "3", "-s", servers, "lobby"], None),
    ("watch text --all", ["--watch=1", "--count=2", "-A", "-j", "9", "-t", "3", "-s", servers, "lobby"], None),
    ("watch json", ["--json", "--watch=1", "--count=3", "-j", "9", "-t", "3", "-s", servers, "lobby"], None),
    ("watch json --all in turn", ["--json", "--watch=1", "--count=2", "-A", "-t", "3", "-s", servers, "lobby"], None),
    ("watch prometheus", ["--format=prometheus", "--watch=1", "--count=2", "-j", "9", "-t", "3", "-s", servers,
                          "-o", "@FILE@", "lobby"], None),
    ("watch text past the change", ["--watch=1", "--count=23", "-j", "9", "-t", "1", "-s", servers, "lobby"], None),
    ("text -o", ["-n", "-j", "9", "-t", "5", "-s", servers, "-o", "@FILE@", "lobby"], None),
]

def run(binary, args, stdin, work):
    path = os.path.join(work, "out.prom")
    if os.path.exists(path):
        os.unlink(path)
    args = [a.replace("@FILE@", path) for a in args]
    done = subprocess.run(wrapper + [binary] + args, input=(stdin or "").encode(), capture_output=True, timeout=120)
    filed = open(path, "rb").read().decode() if os.path.exists(path) else ""
    return "status %d\n-- stdout\n%s\n-- stderr\n%s\n-- file\n%s" % (
        done.returncode, strip(done.stdout.decode()), strip(done.stderr.decode()), strip(filed))

class Network:
    """chatnet on the scenario, started afresh so that its timeline starts with the run."""
    def __init__(self, scenario):
        self.net = subprocess.Popen([chatnet, "--port", str(port), os.path.join(root, scenario)],
                                    stdout=subprocess.PIPE, text=True)
        ready = self.net.stdout.readline()
        if "ready" not in ready:
            raise RuntimeError("chatnet did not start: %r" % ready)

    def stop(self):
        self.net.send_signal(signal.SIGTERM)
        self.net.wait(timeout=10)


def run_on(scenario, binary, args, stdin, work):
    net = Network(scenario)
    try:
        return run(binary, args, stdin, work)
    finally:
        net.stop()


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for scenario in ("demo.txt", "watch-demo.txt"):
            for name, args, stdin in CASES:
                if scenario == "watch-demo.txt" and not name.startswith("watch"):
                    continue
                if scenario == "demo.txt" and name == "watch text past the change":
                    continue
                a, b = run_on(scenario, old, args, stdin, work), run_on(scenario, new, args, stdin, work)
                same = a == b
                failures += not same
                print("%-4s %s / %s" % ("same" if same else "DIFF", scenario, name))
                if not same:
                    sys.stdout.writelines(difflib.unified_diff(a.splitlines(True), b.splitlines(True), "old", "new"))
    print("%d of the cases differ" % failures)
    return 1 if failures else 0


sys.exit(main())
