"""--timeout and OPSCAN_TIMEOUT: a connect that hangs, a server that stays
silent after the join and one that trickles lines that end nothing, each
given up within the limit and half a second, and the scan goes on."""

import select
import socket
import unittest

import dialogue as d
from chat_network import start_network
from opscan_runs import run_redirected
from transcript import received

LIMIT_S = 1.5  # not a whole number: a limit cut to whole seconds shows
SLACK_S = 0.5  # how late a visit may end after its limit
EARLY_S = 0.1  # how early: timer granularity only
BACKLOG_PROBE_S = 0.2
TRICKLE_LINES = 40  # one every 100 ms: four seconds of lines, far past the limit

SCENARIO = """
server %1
  channel lobby
    member alice 0002
server %2 silent
server %3
  logon
  join
""" + '  send "1001 member bob 0006\\r\\n"\n  pause 100\n' * TRICKLE_LINES + """
server %4
  logon
  join
  pause 800
  send "1001 member late 0002\\r\\n"
server %5
  channel lobby
    member zed 0012
"""


def timed_out(address):
    return d.connected(address, "Timed out\n")


class FullListener:
    """A listener on a loopback address whose queue of connections is full and
    never accepted from: the kernel drops further connection requests, so a
    connect to it hangs until the client gives up."""

    def __init__(self, test_case, address):
        self.listener = socket.socket()
        test_case.addCleanup(self.close)
        self.clients = []
        self.listener.bind((address, 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        for _ in range(2):
            client = socket.socket()
            self.clients.append(client)
            client.setblocking(False)
            client.connect_ex((address, self.port))
        # The second connect must hang, else the test shows nothing.
        if select.select([], [self.clients[-1]], [], BACKLOG_PROBE_S)[1]:
            test_case.fail("a connect to a full listener did not hang")

    def close(self):
        for client in self.clients:
            client.close()
        self.listener.close()


def first(entries, address, event):
    return next(e.ms for e in entries if e.address == address and e.event == event)


class TimeLimits(unittest.TestCase):
    def assert_within_limit(self, what, seconds):
        with self.subTest(what):
            self.assertGreaterEqual(seconds, LIMIT_S - EARLY_S)
            self.assertLessEqual(seconds, LIMIT_S + SLACK_S)

    def test_each_limit_ends_its_visit_and_the_scan_goes_on(self):
        network = start_network(self, SCENARIO)
        a = network.addr
        hanging = "%s:%d" % (a(9), FullListener(self, a(9)).port)
        status, out, err = run_redirected(
            self, {}, b"lobby\n", ["--timeout", str(LIMIT_S), "--servers", ",".join([a(1), hanging, a(2), a(3), a(4),
                                                                                    a(5)])])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, d.scan([d.ops("alice", a(1)), d.failed(), timed_out(a(2)), timed_out(a(3)),
                                      d.ops("late", a(4)), d.ops("zed", a(5))]))
        entries = network.entries()
        # Each visit's end is the next server's accept; its start, the join
        # (or for the hanging connect, the end of the visit before).
        joins = {n: received(network.connections(n)[0])[1][0] for n in (2, 3)}
        self.assert_within_limit("the connect", (first(entries, a(2), "accept") - first(entries, a(1), "eof")) / 1000)
        self.assert_within_limit("silence", (first(entries, a(3), "accept") - joins[2]) / 1000)
        self.assert_within_limit("lines that end nothing", (first(entries, a(4), "accept") - joins[3]) / 1000)
        trickled = [e for e in entries if e.address == a(3) and e.event == "sent"]
        self.assertGreaterEqual(len(trickled), LIMIT_S * 10 - 2, "the server kept sending until the limit")

    def test_the_limit_from_the_environment(self):
        network = start_network(self, "server %1 silent\nserver %2\n  channel lobby\n    member zed 0012\n")
        status, out, err = run_redirected(self, {"OPSCAN_TIMEOUT": "0.5", "OPSCAN_SERVERS": network.servers(1, 2)},
                                          b"lobby\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, d.scan([timed_out(network.addr(1)), d.ops("zed", network.addr(2))]))
        entries = network.entries()
        join_ms = received(network.connections(1)[0])[1][0]
        self.assertLessEqual(first(entries, network.addr(2), "accept") - join_ms, (0.5 + SLACK_S) * 1000)


if __name__ == "__main__":
    unittest.main()
