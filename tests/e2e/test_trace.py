"""--trace: each visit's transcript after its result, in list order, for
every way a visit can end; the rest of the output as it was; the password
never shown, not even when a server echoes it back."""

import os
import re
import tempfile
import unittest

from chat_network import start_network
from opscan_runs import run_redirected, run_redirected_many

FLOOD_LINES = 5000
ENTRIES = 64
HEAD = 48
PASSWORD = "Secr3t-pw"

# One server for each row of the endings' table that a scan can reach (a reset: RESET, below).
ENDINGS = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
server %2 down
server %3
  channel lobby full
server %4
  channel help
server %5
  channel lobby restricted
server %6
  channel lobby error
server %7
  logon
  join
  send "1234 what is this\\r\\n"
server %8 silent
"""

RESET = """
server %1
  logon
  join
  send "2010 self Guest 0000\\r\\n1007 entered \\"lobby\\"\\r\\n1001 member a 0006\\r\\n1001 member b 0006\\r\\n"
  pause 100
  reset
"""

FLOOD = """
server %1
  account keeper
  password {password}
  logon
  join
  flood {flood} "1001 member nobody 0006\\r\\n"
  send "1001 member last 0002\\r\\n"
server %2
  account keeper
  password {password}
  logon
  join
  send "1003 notice \\"your password {password} was right\\"\\r\\n1001 member keeper 0012\\r\\n"
server %3
  account keeper
  password {password}
  channel lobby
    member x<script>alert(1)</script> 0012
""".replace("{flood}", str(FLOOD_LINES)).replace("{password}", PASSWORD)

WHOLE_LIST = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
    member carol 0003
server %2 silent
server %3
  channel lobby
    member late 0012
"""

LINE = re.compile(r"^ {0,6}\d+\.\d ms  (.*)$")


def blocks(err):
    """The transcript blocks on standard error: (head line, [entry texts])."""
    found = []
    for block in err.replace("\r\n", "\n").split("\n\n"):  # standard error in Windows' text mode too
        lines = [line for line in block.split("\n") if line]
        if not lines or not lines[0].startswith("trace of "):
            continue
        entries = []
        for line in lines[1:]:
            match = LINE.match(line)
            entries.append(match.group(1) if match else line.strip())
        found.append((lines[0], entries))
    return found


class Trace(unittest.TestCase):
    def test_every_ending_in_list_order_and_the_output_unchanged(self):
        network = start_network(self, ENDINGS)
        entries = network.servers(1, 2, 3, 4, 5, 6, 7, 8)
        runs = run_redirected_many(self, [
            ({}, b"", ["-n", "-j", "8", "-t", "1.5", "--trace", "-s", entries, "lobby"]),
            ({}, b"", ["-n", "-j", "8", "-t", "1.5", "-s", entries, "lobby"]),
            ({}, b"", ["--json", "-j", "8", "-t", "1.5", "--trace", "-s", entries, "lobby"]),
            ({}, b"", ["--json", "-j", "8", "-t", "1.5", "-s", entries, "lobby"])])
        (status, out, err), (plain_status, plain_out, plain_err) = runs[:2]
        self.assertEqual((status, out), (plain_status, plain_out))
        self.assertEqual(plain_err, "")
        # JSON's lines differ only in their times, and its trace is the text's.
        timings = re.compile(r'"(elapsed_ms|time|connect_ms|answer_ms)":("[^"]*"|[\d.]+)')
        without_times = [timings.sub("T", run[1]) for run in runs[2:]]
        self.assertEqual(without_times[0], without_times[1])
        self.assertEqual([head for head, _ in blocks(runs[2][2])], [head for head, _ in blocks(err)])
        found = blocks(err)
        self.assertEqual([head for head, _ in found],
                         ["trace of %s, channel lobby" % network.addr(n) for n in range(1, 9)])
        results = [body[-1] for _, body in found]
        expected = [
            r"result operator: 1001 member alice 0012 after 10\d\d\.\d ms",
            r"result unreachable: connect failed: .+ \(error \d+\)",  # the system's words for a refusal
            r"result channel_full: 1013 .* after 10\d\d\.\d ms",
            r"result channel_missing: 1014 .* after 10\d\d\.\d ms",
            r"result channel_restricted: 1015 .* after 10\d\d\.\d ms",
            r"result error: 1019 .* after 10\d\d\.\d ms",
            r"result unhandled_event: 1234 what is this after 10\d\d\.\d ms",
            r"result timeout: no line for 1500 ms after the join; 0 lines read",
        ]
        for n, (result, pattern) in enumerate(zip(results, expected), 1):
            with self.subTest(server=n):
                self.assertRegex(result, "^" + pattern + "$")
        first = found[0][1]
        self.assertEqual(first[:4], ["connect to %s port 6112 (attempt 1)" % network.addr(1),
                                     first[1], "logon sent (16 bytes)", "pause 1000 ms before the join"])
        self.assertRegex(first[1], r"^connected in \d+\.\d ms$")
        self.assertEqual(first[4:], ["join sent: /join lobby", "received: 2010 self Guest 0000",
                                     'received: 1007 entered "lobby"', "received: 1001 member bob 0006",
                                     "received: 1001 member alice 0012", first[-1]])

    def test_a_reset_mid_list_is_told_with_the_lines_before_it(self):
        network = start_network(self, RESET)
        status, _, err = run_redirected(self, {}, b"", ["-n", "--trace", "-s", network.servers(1), "lobby"])
        self.assertEqual(status, 0, err)
        (_, body), = blocks(err)
        self.assertEqual(body[-4:-2], ["received: 1001 member a 0006", "received: 1001 member b 0006"])
        self.assertRegex(body[-2], r"^receive failed: .+ \(error \d+\)$")  # the system's words for a reset
        self.assertRegex(body[-1], r"^result connection_lost: receive failed: .+ \(error \d+\); 4 lines read$")

    def test_a_flood_is_cut_the_password_masked_and_names_escaped(self):
        network = start_network(self, FLOOD)
        folder = tempfile.TemporaryDirectory(prefix="e2e-trace-")
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "trace.txt")
        status, out, err = run_redirected(self, {"OPSCAN_PASSWORD": PASSWORD}, b"", [
            "-n", "-a", "keeper", "-j", "3", "-s", network.servers(1, 2, 3), "--trace=" + path, "lobby"])
        self.assertEqual((status, err), (0, ""))
        with open(path, "rb") as f:
            trace = f.read().decode("latin-1")
        self.assertNotIn(PASSWORD, trace)
        self.assertNotIn(PASSWORD, out)
        flood, echo, hostile = [body for _, body in blocks(trace)]
        # The first entries in order, then what was left out, then the latest and the result.
        self.assertEqual(len(flood), ENTRIES + 2)
        steps = 5  # the connect and its outcome, the logon, the pause, the join
        left_out = steps + FLOOD_LINES + 1 - ENTRIES
        self.assertEqual(flood[HEAD], "\u2026 {:,} more lines".format(left_out).encode().decode("latin-1"))
        self.assertEqual(flood[-2], "received: 1001 member last 0002")
        self.assertRegex(flood[-1], r"^result operator: 1001 member last 0002 after \d+\.\d ms$")
        self.assertIn('received: 1003 notice "your password ******** was right"', echo)
        self.assertIn("received: 1001 member x<script>alert(1)</script> 0012", hostile)

    def test_the_whole_list_a_run_out_of_time_and_a_watch(self):
        network = start_network(self, WHOLE_LIST)
        entries = network.servers(1, 2, 3)
        (status, _, err), (watch_status, _, watch_err) = run_redirected_many(self, [
            ({}, b"", ["-n", "-A", "-m", "1.5", "--trace", "-s", entries, "lobby"]),
            ({}, b"", ["--watch=1", "--count=2", "-j", "2", "--trace", "-s", network.servers(1, 3), "lobby"])])
        self.assertEqual((status, watch_status), (0, 0), err + watch_err)
        results = [body[-1] for _, body in blocks(err)]
        self.assertEqual(len(results), 3, err)
        self.assertRegex(results[0], r"^result operator: 1 of 3 users listed as operator; then "
                                     r"no event line for \d+ ms: the member list is whole$")
        self.assertRegex(results[1], r"^result timeout: timed out at the run's time limit; 0 lines read$")
        self.assertEqual(results[2], "result not_visited: the run's time limit came before the visit could begin")
        heads = [head for head, _ in blocks(watch_err)]
        self.assertEqual(heads, ["trace of %s, channel lobby" % network.addr(n) for n in (1, 3, 1, 3)])


if __name__ == "__main__":
    unittest.main()
