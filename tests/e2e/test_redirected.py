"""No terminal: standard input and output redirected, no controlling terminal."""

import signal
import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import RedirectedRun, run_redirected, run_redirected_many
from transcript import received


class RedirectedOutput(unittest.TestCase):
    def test_same_dialogue_and_the_key_wait_ends_at_once(self):
        network = start_network(self, scenarios.EVERY_OUTCOME)
        status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(*range(1, 10))}, b"lobby\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, d.scan(scenarios.every_outcome_visits(network)))

    def test_a_channel_from_input_meets_the_operands_rules_or_nothing_is_scanned(self):
        network = start_network(self, scenarios.NO_CHANNELS)
        cases = [("no input", b"", "no channel given"), ("only blanks", b" \n\t\r\n", "no channel given"),
                 ("a NUL in the word", b"lo\x00bby\n", "the channel holds a NUL byte"),
                 ("control bytes", b"lo\x01b\x1b[31m\n", "the channel holds a control byte")]
        runs = [({"OPSCAN_SERVERS": network.addr(1)}, stdin, args) for _, stdin, _ in cases for args in ((), ("--json",))]
        results = iter(run_redirected_many(self, runs))
        for what, _, reason in cases:
            for prompt in (True, False):
                with self.subTest(what, prompt=prompt):
                    status, out, err = next(results)
                    self.assertEqual((status, err), (2, "opscan: %s\n" % reason))
                    self.assertEqual(out, d.BANNER + d.CHANNEL_PROMPT if prompt else "")
        self.assertEqual(network.connections(1), [])

    def test_interrupt_during_a_silent_server_keeps_the_earlier_visits(self):
        network = start_network(self, """
server %1
  channel lobby
    member alice 0012
server %2
  channel lobby full
server %3 silent
server %4
""")
        run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3, 4)}, b"lobby\n")
        network.wait_for(lambda entries: any(e.address == network.addr(3) and e.event == "recv" and
                                             e.data.startswith(b"/join") for e in entries),
                         "the join at the silent server")
        run.signal(signal.SIGINT)
        status, out, _ = run.finish()
        self.assertEqual(status, -signal.SIGINT)
        self.assertEqual(out, d.BANNER + d.CHANNEL_PROMPT + d.ops("alice", network.addr(1)) + "..." +
                         d.full(network.addr(2)))
        self.assertEqual(network.connections(4), [])


if __name__ == "__main__":
    unittest.main()
