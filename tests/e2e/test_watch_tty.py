"""A watch on a terminal, as someone watching sees it: round 1, a line when
the network changes, and after Ctrl+C (typed at the terminal, so the
terminal sends SIGINT) the summary, exit status 0 and the terminal as it was."""

import re
import unittest

from chat_network import start_network
from opscan_runs import TtyRun

TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
CLOSE = "  logon\n  join\n  answer\n  close\n"


class WatchOnTerminal(unittest.TestCase):
    def test_round_one_a_change_and_the_summary_after_ctrl_c(self):
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n" + CLOSE
                                + "from connection 3\n  channel lobby\n    member bob 0006\n" + CLOSE
                                + "server %2 down\n")
        a1, a2 = network.addr(1), network.addr(2)
        run = TtyRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)}, ["--watch=1", "lobby"])
        run.read_until("no_operator (was operator alice)\n")
        run.type(b"\x03")
        self.assertEqual(run.finish(), 0)
        lines = run.text().split("\n")
        self.assertEqual([re.sub("^" + TIME + " ", "", line) for line in lines[:3]],
                         [a1 + " operator alice", a2 + " unreachable", a1 + " no_operator (was operator alice)"])
        # The terminal echoes ^C; the summary's blank line ends that line.
        self.assertEqual(lines[3], "^C")
        self.assertTrue(lines[4].startswith("server ") and "longest without (s)" in lines[4], run.text())
        self.assertEqual([row.split()[0] for row in lines[5:7]], [a1, a2])
        self.assertGreaterEqual(int(lines[5].split()[1]), 3, "rounds of %s" % a1)
        self.assertEqual(lines[7:], [""])
        self.assertEqual(run.modes(), run.modes_before)


if __name__ == "__main__":
    unittest.main()
