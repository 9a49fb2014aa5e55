"""Hostile servers, one table. Whatever server 1 sends, its visit ends with
the console text the table gives, nothing the server chose reaches the
terminal raw, and the scan goes on to server 2, which lists an operator."""

import os
import resource
import signal
import subprocess
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import dialogue as d
import e2e_config
from chat_network import ChatNetwork, end_process, start_process
from opscan_runs import environment

BUFFER = 2048  # the client's receive buffer: a line with its LF must fit
FLOOD_COPIES = 60000  # of a 52-byte line: about 3 MB before the operator line
HIGH_DESCRIPTOR = 1100  # the wrapper holds every descriptor up to this one
DESCRIPTORS_NEEDED = 2048
PARALLEL_CASES = 4
SIGNAL_SPACING_SECONDS = 0.4  # six of them span the join's pause and the server's silence
NEXT = b"1001 member next 0002\r\n"


def quoted(data):
    """bytes as a scenario's quoted text."""
    out = []
    for byte in data:
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\x%02x" % byte)
    return '"%s"' % "".join(out)


def line_of(length, name):
    """An operator line of exactly `length` bytes, its CR LF included."""
    head = b"1001 member %s 0002 \"" % name
    return head + b"p" * (length - len(head) - 3) + b"\"\r\n"


def steps(*words):
    """The server's script after logon and join: ("send", bytes), ("pause", ms) ..."""
    text = ["  logon", "  join"]
    for word in words:
        text.append("  " + " ".join(quoted(part) if isinstance(part, bytes) else str(part) for part in word))
    return "\n".join(text)


def ops(name):
    return lambda a: d.ops(name, a)


QUIET = d.quiet_end
FILL_DESCRIPTORS = ["bash", "-c", 'ulimit -n %d || exit 97; for ((fd = 3; fd <= %d; fd++)); do '
                    'eval "exec $fd</dev/null" || exit 98; done; exec "$@"' % (DESCRIPTORS_NEEDED, HIGH_DESCRIPTOR),
                    "fill-descriptors"]

# (what, server 1's kind and script, its visit's console text from its address, options)
CASES = [
    ("accepts and closes at once", "close", "", QUIET, {}),
    ("resets after the logon: the join's send fails quietly", "", "  logon\n  reset", QUIET, {}),
    ("closes, then resets, after the logon: the join's send breaks the pipe, without a signal", "",
     "  logon\n  shutdown\n  reset", QUIET, {}),
    ("resets in the middle of a line", "", steps(("send", b"1002 member a 0010\r\n1001 member cut 0002"),
                                                 ("pause", 300), ("reset",)), QUIET, {}),
    ("closes in the middle of a line: the partial line is never dispatched", "",
     steps(("send", b"1001 member half 0002"), ("close",)), QUIET, {}),
    ("a line of exactly 2048 bytes with its LF", "",
     steps(("send", b"1002 member lead 0010\r\n" + line_of(BUFFER, b"whole")), ("hold",)), ops("whole"), {}),
    ("a line of 2049 bytes is dropped and reading goes on", "",
     steps(("send", line_of(BUFFER + 1, b"dropped") + b"1001 member after 0012\r\n"), ("hold",)), ops("after"), {}),
    ("a line of 10000 bytes in pieces is dropped and reading goes on", "",
     steps(("send", line_of(10000, b"huge")[:3000]), ("pause", 100), ("send", line_of(10000, b"huge")[3000:]),
           ("send", b"1001 member after 0012\r\n"), ("hold",)), ops("after"), {}),
    ("one byte per write", "", steps(("trickle", 2, b"1002 member a 0010\r\n1001 member slow 0012\r\n"), ("hold",)),
     ops("slow"), {}),
    ("a flood of about 3 MB before the operator line", "",
     steps(("flood", FLOOD_COPIES, b"1001 member nobody 0006 \"padding to lengthen line\"\r\n"),
           ("send", b"1001 member last 0002\r\n"), ("hold",)), ops("last"), {}),
    ("NUL bytes inside lines", "",
     steps(("send", b"1001 member ghost\x00 0002\r\n\x001001 member hidden 0002\r\n1001 member real 0012\x00 9\r\n"),
           ("hold",)), ops("real"), {}),
    ("valid UTF-8 in a name is shown as it is", "",
     steps(("send", b"1001 member \xc3\xa9l\xc3\xa8ve 0002\r\n"), ("hold",)), ops("\xc3\xa9l\xc3\xa8ve"), {}),
    ("bytes 0x80 to 0xFF that are not UTF-8 in a name are shown escaped", "",
     steps(("send", b"1001 member \xe9l\xe8ve\xa0\xff 0002\r\n"), ("hold",)), ops("\\xe9l\\xe8ve\\xa0\\xff"), {}),
    ("escape sequences and control bytes in a name are shown escaped", "",
     steps(("send", b"1001 member ev\x1b[2J\x1b]0;owned\x07il\x7f\x01\x0b 0002\r\n"), ("hold",)),
     ops("ev\\x1b[2J\\x1b]0;owned\\x07il\\x7f\\x01"), {}),
    ("a name cut to its 127-byte field loses the half character at the cut, not the rest", "",
     steps(("send", b"1001 member " + b"n" * 126 + b"\xc3\xa9 0002\r\n"), ("hold",)), ops("n" * 126), {}),
    ("a backslash in a name is shown escaped: a typed \\x1b reads apart from ESC", "",
     steps(("send", b"1001 member x\\x1b\x1by 0002\r\n"), ("hold",)), ops("x\\x5cx1b\\x1by"), {}),
    ("the socket's descriptor is above 1023", "", steps(("send", b"1001 member high 0002\r\n"), ("hold",)),
     ops("high"), {"wrapper": FILL_DESCRIPTORS}),
    ("SIGWINCH arrives during the join's pause and the receive loop", "",
     steps(("pause", 2000), ("send", b"1001 member waved 0002\r\n"), ("hold",)), ops("waved"),
     {"signals": [signal.SIGWINCH] * 6}),
    ("says nothing for three seconds, then lists an operator", "",
     steps(("pause", 3000), ("send", b"1001 member late 0002\r\n"), ("hold",)), ops("late"), {}),
]


def scenario(kind, script):
    server1 = "server %%1 %s\n%s\n" % (kind, script) if kind else "server %%1\n%s\n" % script
    return server1 + "server %%2\n%s\n" % steps(("send", NEXT), ("hold",))


def run_scan(addresses, options):
    """One scan of the two servers; returns (status, stdout bytes, stderr bytes)."""
    command = options.get("wrapper", []) + e2e_config.opscan_command
    process = start_process(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=environment({"OPSCAN_SERVERS": ",".join(addresses)}), start_new_session=True)
    try:
        process.stdin.write(b"lobby\n")
        process.stdin.close()
        process.stdin = None  # communicate() must not touch it again
        for number in options.get("signals", []):
            time.sleep(SIGNAL_SPACING_SECONDS)
            os.kill(process.pid, number)
        out, err = process.communicate(timeout=e2e_config.PROCESS_SECONDS)
        return process.returncode, out, err
    finally:
        end_process(process)


def play(case):
    """Runs one case; returns (what, expected, got) texts, or a reason to skip."""
    what, kind, script, visit, options = case
    network = ChatNetwork(scenario(kind, script)).start()
    try:
        status, out, err = run_scan(network.addresses[:2], options)
    finally:
        network.stop()
    a = network.addresses
    expected = (0, d.scan([visit(a[0]), d.ops("next", a[1])]), "")
    return what, expected, (status, out.decode("latin-1"), err.decode("latin-1"))


class HostileServers(unittest.TestCase):
    def test_every_visit_ends_as_the_table_says_and_the_scan_goes_on(self):
        cases = CASES
        if resource.getrlimit(resource.RLIMIT_NOFILE)[1] < DESCRIPTORS_NEEDED:
            cases = [c for c in CASES if "wrapper" not in c[4]]
            print("skipped: the descriptor limit cannot reach %d" % DESCRIPTORS_NEEDED)
        with ThreadPoolExecutor(max_workers=PARALLEL_CASES) as pool:
            results = list(pool.map(play, cases))
        for what, expected, got in results:
            with self.subTest(what):
                self.assertEqual(got, expected)
                # Only the line ends of the tool's own texts: nothing raw from a server.
                self.assertEqual([c for c in got[1] if (c < " " and c != "\n") or c == "\x7f"], [])


if __name__ == "__main__":
    unittest.main()
