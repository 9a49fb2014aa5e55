"""The whole console dialogue on a terminal, compared text for text."""

import signal
import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import TtyRun


class ConsoleDialogueOnTerminal(unittest.TestCase):
    def scan_on_terminal(self, scenario):
        """Scans nine servers of `scenario` for lobby, presses k; returns the network and the run."""
        network = start_network(self, scenario)
        run = TtyRun(self, {"OPSCAN_SERVERS": network.servers(*range(1, 10))})
        run.read_until(d.CHANNEL_PROMPT)
        run.type(b"lobby\r")
        run.read_until(d.EXIT_PROMPT)
        run.wait_for_raw_mode()
        run.type(b"k")
        self.assertEqual(run.finish(), 0)
        return network, run

    def test_every_outcome_in_one_scan(self):
        network, run = self.scan_on_terminal(scenarios.EVERY_OUTCOME)
        expected = d.scan(scenarios.every_outcome_visits(network), typed="lobby\n") + "k\r\n"
        self.assertEqual(run.text(), expected)

    def test_nothing_reachable(self):
        _, run = self.scan_on_terminal(scenarios.ALL_DOWN)
        self.assertEqual(run.text(), d.scan([d.failed()] * 9, typed="lobby\n") + "k\r\n")

    def test_ctrl_c_during_a_silent_server_ends_the_scan(self):
        network = start_network(self, """
server %1
  channel lobby
    member alice 0002
server %2 silent
""")
        run = TtyRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)})
        run.read_until(d.CHANNEL_PROMPT)
        run.type(b"lobby\r")
        run.read_until("Connected to %s\n" % network.addr(2))
        run.type(b"\x03")
        run.finish()
        self.assertEqual(run.process.returncode, -signal.SIGINT)
        self.assertEqual(run.text(), d.BANNER + d.CHANNEL_PROMPT + "lobby\n" + d.ops("alice", network.addr(1)) +
                         "...Connecting...\nConnected to %s\n^C" % network.addr(2))


if __name__ == "__main__":
    unittest.main()
