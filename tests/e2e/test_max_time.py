"""--max-time and OPSCAN_MAX_TIME: the whole run's limit. Visits still
running at the limit are closed and written as timeouts, those not begun are
never begun and written as not visited, all in list order; a check plugin's
run never overruns it."""

import json
import time
import unittest

import dialogue as d
import e2e_config
from chat_network import start_network
from opscan_runs import run_redirected, run_redirected_many

NOT_READ = b"from-stdin\n"
SLACK_S = 0.5  # how late a run may end after its limit
NOT_BEGUN = "Not visited: out of time\n"

SIX_SILENT = "".join("server %%%d silent\n" % n for n in range(1, 7))

# Operators answer after the one-second pause before the join; the silent
# servers hold their visit to the limit.
MIXED = """
server %1
  channel lobby
    member alice 0002
server %2 silent
server %3
  channel lobby
    member dave 0002
server %4 silent
server %5
  channel lobby
    member erin 0002
server %6
  channel lobby
    member zed 0002
"""


def json_lines(out):
    return [json.loads(line) for line in out.splitlines()]


def unwrapped():
    """Whether the binary runs as it is: a wrapper's own start-up (Wine's) is
    no part of the run's time."""
    return len(e2e_config.opscan_command) == 1


def visits_span_ms(network, numbers):
    """From the first connection accepted to the last one closed by opscan, by chatnet's clock."""
    entries = [e for e in network.entries() if e.address in [network.addr(n) for n in numbers]]
    return (max(e.ms for e in entries if e.event == "eof") - min(e.ms for e in entries if e.event == "accept"))


class CheckPlugin(unittest.TestCase):
    def test_six_silent_servers_give_critical_within_ten_and_a_half_seconds(self):
        network = start_network(self, SIX_SILENT)
        started = time.monotonic()
        status, out, err = run_redirected(self, {}, NOT_READ,
                                          ["--format=nagios", "-s", network.servers(*range(1, 7)), "lobby"])
        took = time.monotonic() - started
        self.assertEqual((2, ""), (status, err))
        if unwrapped():
            self.assertLess(took, 10.5)
        self.assertGreaterEqual(took, 9.9, "the default limit is 10 s, not less")
        self.assertLess(visits_span_ms(network, range(1, 7)), 10500)
        head, perfdata = out.split("\n")[0].split(" | ")
        self.assertEqual("OPSCAN CRITICAL - 0 of 6 servers see an operator in lobby", head)
        self.assertIn(" timeout=6;;;0;6 ", perfdata)
        self.assertRegex(perfdata, r" time=(9\.9[0-9]{2}|10\.000)s;;;0;10\Z", "never past its maximum")
        # At once: every server was visited, none waited for another.
        self.assertEqual([1] * 6, [len(network.connections(n)) for n in range(1, 7)])

    def test_the_limit_given_is_the_perfdata_maximum_and_a_cut_check_takes_it(self):
        network = start_network(self, MIXED)
        a = network.addr
        # In turn: the silent server holds the check to its limit and the next is never begun.
        runs = [({}, NOT_READ, ["--format=nagios", "-j", "1", "-m", "1.25", "-s", network.servers(2, 1), "lobby"]),
                ({"OPSCAN_MAX_TIME": "0.1"}, NOT_READ, ["--format=nagios", "-s", a(4), "lobby"])]
        (first, out1, _), (second, out2, _) = run_redirected_many(self, runs)
        self.assertEqual((2, 2), (first, second))
        self.assertEqual("OPSCAN CRITICAL - 0 of 2 servers see an operator in lobby | with_operator=0;;;0;2 "
                         "without_operator=2;0;1;0;2 timeout=1;;;0;2 not_visited=1;;;0;2 time=1.250s;;;0;1.25\n"
                         "%s: timeout\n%s: not_visited\n" % (a(2), a(1)), out1)
        self.assertTrue(out2.split("\n")[0].endswith(" timeout=1;;;0;1 time=0.100s;;;0;0.1"), out2)


class CutScan(unittest.TestCase):
    def test_json_keeps_list_order_with_the_cut_as_timeouts_and_the_unbegun_as_not_visited(self):
        network = start_network(self, MIXED)
        status, out, err = run_redirected(self, {}, NOT_READ,
                                          ["--json", "-j", "2", "-m", "2.5", "-s", network.servers(*range(1, 7)),
                                           "lobby"])
        self.assertEqual((0, ""), (status, err))
        self.assertLess(visits_span_ms(network, range(1, 7)), (2.5 + SLACK_S) * 1000)
        lines = json_lines(out)
        self.assertEqual([network.addr(n) for n in range(1, 7)], [line["server"] for line in lines])
        # Two threads: 1 and 2 start, 3 follows 1, 4 follows 3; 2 and 4 hold both threads to the limit.
        self.assertEqual(["operator", "timeout", "operator", "timeout", "not_visited", "not_visited"],
                         [line["result"] for line in lines])
        cut, unbegun = [lines[1], lines[3]], [lines[4], lines[5]]
        for line in cut:
            self.assertIsNotNone(line["connect_ms"], "a visit cut at the limit had connected")
            self.assertIsNone(line["answer_ms"])
        for line in unbegun:
            self.assertEqual((None, None, 0), (line["connect_ms"], line["answer_ms"], line["elapsed_ms"]))
            self.assertEqual(line["address"], line["server"])
        self.assertEqual([], network.connections(5) + network.connections(6), "a visit not begun never connects")
        eofs = [e for e in network.entries() if e.event == "eof" and e.address in (network.addr(2), network.addr(4))]
        self.assertEqual(2, len(eofs), "the visits cut at the limit were closed")

    def test_console_text_in_turn_says_which_were_cut_and_which_never_begun(self):
        network = start_network(self, MIXED)
        status, out, err = run_redirected(self, {"OPSCAN_MAX_TIME": "1.5"}, b"lobby\n",
                                          ["-n", "-s", network.servers(1, 2, 3, 4)])
        self.assertEqual((0, ""), (status, err))
        a = network.addr
        self.assertEqual(d.BANNER + d.CHANNEL_PROMPT + d.BETWEEN_SERVERS.join(
            [d.ops("alice", a(1)), d.connected(a(2), "Timed out\n"), NOT_BEGUN, NOT_BEGUN]), out)

    def test_a_parallel_console_scan_keeps_every_block_in_list_order(self):
        network = start_network(self, MIXED)
        status, out, err = run_redirected(self, {}, b"lobby\n",
                                          ["-n", "-j", "2", "-m", "1.5", "-s", network.servers(2, 1, 4, 3)])
        self.assertEqual((0, ""), (status, err))
        a = network.addr
        self.assertEqual(d.BANNER + d.CHANNEL_PROMPT + d.BETWEEN_SERVERS.join(
            [d.connected(a(2), "Timed out\n"), d.ops("alice", a(1)), d.connected(a(4), "Timed out\n"), NOT_BEGUN]),
            out)


class CutWatchRound(unittest.TestCase):
    def test_each_round_is_cut_at_the_limit_and_the_next_starts_on_time(self):
        network = start_network(self, MIXED)
        status, out, err = run_redirected(self, {}, NOT_READ,
                                          ["--watch=2", "--count=2", "--json", "-m", "1.5",
                                           "-s", network.servers(1, 2, 3), "lobby"])
        self.assertEqual((0, ""), (status, err))
        self.assertLess(visits_span_ms(network, (1, 2, 3)), (2 + 1.5 + SLACK_S) * 1000)
        # Round 1 writes every server; round 2 changes nothing, so it writes nothing.
        lines = json_lines(out)
        self.assertEqual([(1, "operator"), (1, "timeout"), (1, "not_visited")],
                         [(line["round"], line["result"]) for line in lines])
        self.assertEqual(None, lines[2]["connect_ms"])
        self.assertEqual([2, 2, 0], [len(network.connections(n)) for n in (1, 2, 3)],
                         "both rounds visited the first two servers, neither began the third")

    def test_the_summary_counts_every_round_of_a_cut_watch(self):
        network = start_network(self, MIXED)
        status, out, err = run_redirected(self, {"OPSCAN_MAX_TIME": "1.5"}, NOT_READ,
                                          ["--watch=2", "--count=2", "-s", network.servers(2, 1), "lobby"])
        self.assertEqual((0, ""), (status, err))
        first_round = out.split("\n")[:2]
        self.assertEqual([network.addr(2) + " timeout", network.addr(1) + " not_visited"],
                         [line.split(" ", 1)[1] for line in first_round])
        rows = [line.split() for line in out.split("\n") if line.startswith(network.addr(1)[:-1])]
        self.assertEqual([(network.addr(2), "2"), (network.addr(1), "2")], [(row[0], row[1]) for row in rows])


class Refusals(unittest.TestCase):
    def test_values_out_of_bounds_or_finer_than_a_millisecond_are_refused(self):
        network = start_network(self, "server %1\n")
        seconds = "not a number of seconds from 0.1 to 86400"
        decimals = "more than three decimals: the run's time limit is kept to the millisecond"
        # (value, the reason)
        values = [("0", seconds), ("0.099", seconds), ("86400.001", seconds), ("86401", seconds), ("-1", seconds),
                  ("abc", seconds), ("1e3", seconds), ("1.", seconds), ("1.5s", seconds), (" 2", seconds),
                  ("1.0005", decimals)]
        cases = []
        for value, reason in values:
            cases.append((["--max-time=" + value], {}, 2, "opscan: --max-time: %s\nTry 'opscan --help'.\n" % reason))
            cases.append((["-m", value], {}, 2, "opscan: --max-time: %s\nTry 'opscan --help'.\n" % reason))
            cases.append(([], {"OPSCAN_MAX_TIME": value}, 2, "opscan: OPSCAN_MAX_TIME: %s\n" % reason))
        cases.append((["--max-time="], {}, 2, "opscan: --max-time: the value is empty\nTry 'opscan --help'.\n"))
        cases.append((["-m"], {}, 2, "opscan: option '-m' needs a value\nTry 'opscan --help'.\n"))
        # A check plugin's refusal is UNKNOWN, with its status line.
        cases.append((["--format=nagios", "-m", "0"], {}, 3,
                      "opscan: --max-time: %s\nTry 'opscan --help'.\n" % seconds))
        runs = [(dict(settings, OPSCAN_SERVERS=network.addr(1)), b"lobby\n", ["lobby"] + args)
                for args, settings, _, _ in cases]
        for (args, settings, code, message), (status, out, err) in zip(cases, run_redirected_many(self, runs)):
            with self.subTest(args=args, settings=settings):
                self.assertEqual((code, message), (status, err))
                expected_out = "OPSCAN UNKNOWN - --max-time: %s\n" % seconds if code == 3 else ""
                self.assertEqual(expected_out, out)
        self.assertEqual([], network.entries(), "nothing is scanned")

    def test_an_empty_setting_is_no_limit_and_the_option_wins_over_it(self):
        network = start_network(self, "server %1 silent\n")
        runs = [({"OPSCAN_MAX_TIME": ""}, NOT_READ, ["--json", "-t", "0.5", "-s", network.addr(1), "lobby"]),
                ({"OPSCAN_MAX_TIME": "abc"}, NOT_READ, ["--json", "-m", "0.3", "-s", network.addr(1), "lobby"])]
        (first, out1, err1), (second, out2, err2) = run_redirected_many(self, runs)
        self.assertEqual((0, "", 0, ""), (first, err1, second, err2))
        self.assertEqual("timeout", json.loads(out1)["result"])
        self.assertGreaterEqual(json.loads(out1)["elapsed_ms"], 1500, "-t alone: the join pause, then 0.5 s")
        self.assertLess(json.loads(out2)["elapsed_ms"], 300 + SLACK_S * 1000, "the option, not the bad setting")


if __name__ == "__main__":
    unittest.main()
