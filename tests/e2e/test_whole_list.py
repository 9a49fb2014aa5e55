"""--all: the channel's whole member list, read to its end (another event
line, the quiet time, or any end a visit had before), every operator in list
order and the number of users, in the console text and in JSON."""

import datetime
import json
import signal
import time
import unittest

import dialogue as d
from chat_network import start_network
from opscan_runs import RedirectedRun, run_redirected, run_redirected_many

QUIET_MS = 250  # the least quiet time; loopback connects take far less than half of it
JOIN_PAUSE_MS = 1000
OPERATORS_KEPT = 32


def members(operators, others=2):
    """An open channel's member lines: `others` users, then the operators
    (flags 0x02 and 0x12 by turns), then `others` users again."""
    names = ["  channel lobby"]
    names += ["    member user%d 0006" % n for n in range(others)]
    names += ["    member op%02d %s" % (n, "0002" if n % 2 else "0012") for n in range(1, operators + 1)]
    names += ["    member late%d 0000" % n for n in range(others)]
    return "\n".join(names) + "\n"


def ops_lines(names, address):
    return "".join("%s has ops according to %s\n" % (name, address) for name in names)


def users_line(count, address):
    return "%d %s in lobby according to %s\n" % (count, "user" if count == 1 else "users", address)


def objects(test_case, out):
    test_case.assertTrue(out.endswith("\n"), out[-80:])
    return [json.loads(line) for line in out[:-1].split("\n")]


STEPS = "  logon\n  join\n"
ANSWER = 'send "2010 self Guest 0000\\r\\n1007 entered \\"lobby\\"\\r\\n"\n'


class WholeList(unittest.TestCase):
    def test_lists_of_0_1_3_and_40_operators(self):
        # Chat servers hold the connection after their answer: only the quiet time ends these visits.
        counts = (0, 1, 3, 40)
        network = start_network(self, "".join("server %%%d\n%s" % (n, members(c)) for n, c in enumerate(counts, 1)))
        entries = network.servers(1, 2, 3, 4)
        (status, text, err), (json_status, out, json_err), (_, metrics, _) = run_redirected_many(self, [
            ({}, b"", ["-A", "-n", "-s", entries, "lobby"]),
            ({}, b"", ["--all", "--json", "-j", "4", "-s", entries, "lobby"]),
            ({}, b"", ["-A", "--format=prometheus", "-j", "4", "-s", entries, "lobby"])])
        self.assertEqual((status, err, json_status, json_err), (0, "", 0, ""))
        for n, count in enumerate(counts, 1):  # every operator counted, the names past 32 marked as cut
            labels = '{server="%s",channel="lobby"} ' % network.addr(n)
            self.assertIn("\nopscan_operators%s%d\n" % (labels, count), metrics)
            self.assertIn("\nopscan_operators_cut%s%d\n" % (labels, count > OPERATORS_KEPT), metrics)
        visits = []
        for n, count in enumerate(counts, 1):
            names = ["op%02d" % k for k in range(1, count + 1)]
            visits.append(d.connected(network.addr(n), ops_lines(names, network.addr(n))
                                      + users_line(count + 4, network.addr(n))))
        self.assertEqual(text, d.BANNER + "...".join(visits))
        for n, (count, line) in enumerate(zip(counts, objects(self, out)), 1):
            with self.subTest(operators=count):
                kept = [{"user": "op%02d" % k, "flags": 2 if k % 2 else 0x12}
                        for k in range(1, min(count, OPERATORS_KEPT) + 1)]
                self.assertEqual(line["result"], "operator" if count else "no_operator")
                self.assertEqual(line["operators"], kept)
                self.assertEqual((line["users"], line["whole_list"]), (count + 4, True))
                self.assertEqual(line.get("operators_cut"), True if count > OPERATORS_KEPT else None)
                if count:
                    self.assertEqual((line["user"], line["flags"]), (kept[0]["user"], kept[0]["flags"]))
                else:
                    self.assertNotIn("user", line)
                # The quiet time ends the visit, and is not part of the answer.
                self.assertGreaterEqual(line["elapsed_ms"], JOIN_PAUSE_MS + QUIET_MS)
                self.assertLess(line["answer_ms"], QUIET_MS)
                keys = list(line)
                self.assertEqual(keys[keys.index("operators"):],
                                 ["operators", "users", "whole_list"]
                                 + (["operators_cut"] if count > OPERATORS_KEPT else [])
                                 + ["elapsed_ms", "time", "connect_ms", "answer_ms"])

    def test_a_long_list_in_bursts_is_read_whole(self):
        # 5,000 members in five bursts 100 ms apart: each pause is shorter than the quiet time.
        burst = '  flood 1000 "1001 member m 0000\\r\\n"\n'
        network = start_network(self, "server %1\n" + STEPS + "  " + ANSWER
                                + '  send "1001 member boss 0012\\r\\n"\n'
                                + (burst + "  pause 100\n") * 4 + burst + "  hold\n")
        status, out, err = run_redirected(self, {}, b"", ["-A", "--json", "-s", network.addr(1), "lobby"])
        self.assertEqual((status, err), (0, ""))
        (line,) = objects(self, out)
        self.assertEqual((line["result"], line["users"], line["operators"]),
                         ("operator", 5001, [{"user": "boss", "flags": 0x12}]))
        self.assertGreaterEqual(line["answer_ms"], 400)  # the last burst's line, not the first

    def test_the_list_ends_at_another_line_a_close_or_any_end_of_a_visit(self):
        network = start_network(self, """
server %1
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0002\\r\\n1001 member b 0000\\r\\n1002 join c 0000\\r\\n"
  pause 100
  send "1001 member late 0012\\r\\n"
server %2
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0000\\r\\n"
  close
server %3
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0000\\r\\n1001 member b 0012\\r\\n"
  close
server %4
  channel lobby full
server %5 silent
""")
        entries = network.servers(1, 2, 3, 4, 5)
        (status, text, err), (json_status, out, json_err) = run_redirected_many(self, [
            ({}, b"", ["-A", "-n", "-t", "1", "-s", entries, "lobby"]),
            ({}, b"", ["-A", "--json", "-t", "1", "-s", entries, "lobby"])])
        self.assertEqual((status, err, json_status, json_err), (0, "", 0, ""))
        a = network.addr
        self.assertEqual(text, d.BANNER + "...".join([
            d.connected(a(1), ops_lines(["a"], a(1)) + users_line(2, a(1))),  # the 1002 ended it: "late" is not read
            d.connected(a(2), users_line(1, a(2))),
            d.connected(a(3), ops_lines(["b"], a(3)) + users_line(2, a(3))),
            d.full(a(4)),
            d.connected(a(5), "Timed out\n")]))
        results = [(o["result"], o["users"], [op["user"] for op in o["operators"]]) for o in objects(self, out)]
        # No count of a list that was not read to its end: null, in the same shape.
        self.assertEqual(results, [("operator", 2, ["a"]), ("no_operator", 1, []), ("operator", 2, ["b"]),
                                   ("channel_full", None, []), ("timeout", None, [])])
        self.assertEqual([o["whole_list"] for o in objects(self, out)], [True, True, True, False, False])
        answered = [o["answer_ms"] is not None for o in objects(self, out)]
        self.assertEqual(answered, [True, True, True, True, False])

    def test_a_reset_in_the_list_keeps_the_operators_so_far_and_counts_no_users(self):
        network = start_network(self, """
server %1
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0012\\r\\n1001 member b 0002\\r\\n"
  pause 100
  reset
""")
        (status, text, err), (json_status, out, json_err) = run_redirected_many(self, [
            ({}, b"", ["-A", "-n", "-s", network.addr(1), "lobby"]),
            ({}, b"", ["-A", "--json", "-s", network.addr(1), "lobby"])])
        self.assertEqual((status, err, json_status, json_err), (0, "", 0, ""))
        # Each operator's line as it came; no count of a list that is not whole.
        self.assertEqual(text, d.BANNER + d.connected(network.addr(1), ops_lines(["a", "b"], network.addr(1))))
        (line,) = objects(self, out)
        self.assertEqual((line["result"], line["users"], line["whole_list"], line["operators"]),
                         ("operator", None, False, [{"user": "a", "flags": 0x12}, {"user": "b", "flags": 2}]))
        self.assertLess(line["answer_ms"], 100)  # the list's last line, before the pause

    def test_an_operator_listed_is_the_result_however_the_visit_ends_after_it(self):
        # A reset after the list: test_a_reset_in_the_list_keeps_the_operators_so_far_and_counts_no_users.
        network = start_network(self, """
server %1
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0012\\r\\n1001 member b 0006\\r\\n1019 error \\"x\\"\\r\\n"
  hold
server %2
  logon
  join
  send "1007 entered \\"lobby\\"\\r\\n1001 member a 0002\\r\\n1013 notice \\"channel is full\\"\\r\\n"
  hold
""")
        entries = network.servers(1, 2)
        (_, out, _), (status, check, _), (_, metrics, _) = run_redirected_many(self, [
            ({}, b"", ["-A", "--json", "-s", entries, "lobby"]),
            ({}, b"", ["-A", "--format=nagios", "-s", entries, "lobby"]),
            ({}, b"", ["-A", "--format=prometheus", "-s", entries, "lobby"])])
        lines = objects(self, out)
        self.assertEqual([(o["result"], o["users"], o["whole_list"]) for o in lines],
                         [("operator", 2, True), ("operator", 1, True)])
        self.assertEqual(0, status)
        self.assertTrue(check.startswith("OPSCAN OK - 2 of 2 servers see an operator in lobby | "), check)
        for n in (1, 2):
            self.assertIn('\nopscan_operator_present{server="%s",channel="lobby"} 1\n' % network.addr(n), metrics)

    def test_a_time_limit_under_the_quiet_time_keeps_an_operator_listed(self):
        network = start_network(self, "server %1\n" + members(1) + "server %2\n" + members(0))
        status, out, err = run_redirected(self, {}, b"", ["-A", "--json", "-t", "0.2", "-s", network.servers(1, 2),
                                                          "lobby"])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([(o["result"], o["users"], o["whole_list"]) for o in objects(self, out)],
                         [("operator", None, False), ("timeout", None, False)])

    def test_a_visit_a_stop_cuts_short_says_when_it_began_and_how_long_its_connect_took(self):
        for args in ((), ("-A",)):
            with self.subTest(args=args):
                network = start_network(self, "server %1 silent\n")
                before_ms = time.time() * 1000
                run = RedirectedRun(self, {}, b"", ["--json", "-s", network.addr(1)] + list(args) + ["lobby"])
                network.wait_for(lambda entries: any(e.data.startswith(b"/join") for e in entries), "the join")
                run.signal(signal.SIGINT)
                status, out, err = run.finish()
                self.assertEqual((status, err), (-signal.SIGINT, ""))
                (line,) = objects(self, out)
                self.assertEqual(line["result"], "interrupted")
                began = datetime.datetime.strptime(line["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
                began_ms = (began - datetime.datetime(1970, 1, 1)).total_seconds() * 1000
                self.assertLessEqual(abs(began_ms - before_ms), 10000, line["time"])
                self.assertIsNotNone(line["connect_ms"])
                if args:  # every line of --all in one shape
                    self.assertEqual((line["operators"], line["users"], line["whole_list"]), ([], None, False))
                else:
                    self.assertNotIn("users", line)

    def test_without_all_nothing_changes(self):
        network = start_network(self, "server %1\n" + members(3))
        status, out, err = run_redirected(self, {}, b"", ["--json", "-s", network.addr(1), "lobby"])
        self.assertEqual((status, err), (0, ""))
        (line,) = objects(self, out)
        self.assertEqual(line["user"], "op01")
        for field in ("operators", "users", "operators_cut"):
            self.assertNotIn(field, line)


if __name__ == "__main__":
    unittest.main()
