"""What each server received, from chatnet's transcript: the logon and the
join, byte for byte, and the pause between them."""

import unittest

import scenarios
from chat_network import start_network
from opscan_runs import run_redirected
from transcript import received

LOGON = b"\x03\x04Guest\r\nMaple\r\n"
JOIN_PAUSE_MS = 1000.0


class LogonAndJoinBytes(unittest.TestCase):
    def test_every_connected_visit_sends_logon_then_join_a_second_later(self):
        network = start_network(self, scenarios.EVERY_OUTCOME)
        status, _, _ = run_redirected(self, {"OPSCAN_SERVERS": network.servers(*range(1, 10))}, b"lobby\n")
        self.assertEqual(status, 0)
        network.wait_for(lambda entries: sum(e.event in ("eof", "reset") for e in entries) == 8, "every visit ended")
        for number in (1, 3, 4, 5, 6, 7, 8, 9):
            with self.subTest(server=number):
                (connection,) = network.connections(number)
                chunks = received(connection)
                if number == 9:  # reset once the logon came: the join finds no connection
                    self.assertEqual([data for _, data in chunks], [LOGON])
                    continue
                self.assertEqual([data for _, data in chunks], [LOGON, b"/join lobby\r\n"])
                (logon_ms, _), (join_ms, _) = chunks
                self.assertGreaterEqual(join_ms - logon_ms, JOIN_PAUSE_MS)
        self.assertEqual(network.connections(2), [])


if __name__ == "__main__":
    unittest.main()
