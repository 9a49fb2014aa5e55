"""--json: one JSON object per server on standard output and nothing else;
every result kind, the fields in their order, and the string rules."""

import json
import re
import unittest

from chat_network import start_network
from loopback_ports import free_port
import dialogue as d
from opscan_runs import RedirectedRun, run_redirected, run_redirected_many
from transcript import received

ALWAYS = ("server", "address", "port", "channel", "result")
TIMINGS = ["elapsed_ms", "time", "connect_ms", "answer_ms"]
RFC3339_MS = r"\A\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\Z"
JOIN_PAUSE_MS = 1000
ACCOUNT_MAX = PASSWORD_MAX = 127

EVERY_RESULT = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
server %2 down
server %3
  channel lobby
    member bob 0006
  logon
  join
  answer
  close
server %4
  channel lobby full
server %5
  channel help
server %6
  channel lobby restricted
server %7
  channel lobby error
server %8
  logon
  join
  send "1020 x y 0000\\r\\n"
server %9 silent
"""


def quoted(data):
    """bytes as a scenario's quoted text."""
    return '"%s"' % "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else "\\x%02x" % b for b in data)


def lines_of(test_case, out):
    """The objects of standard output, each line parsed on its own, with
    their keys in the order written. Standard output must hold nothing else."""
    raw = out.encode("latin-1")
    test_case.assertTrue(raw.endswith(b"\n"), "standard output does not end in a line end: %r" % raw[-80:])
    objects = []
    for line in raw[:-1].split(b"\n"):
        test_case.assertFalse(any(b < 0x20 or b == 0x7F for b in line), "a raw control byte in %r" % line)
        objects.append(json.loads(line.decode("utf-8"), object_pairs_hook=list))
    return objects


class JsonLines(unittest.TestCase):
    def assert_fields(self, pairs, expected, extra=(), connected=True, answered=False, family=()):
        """pairs hold exactly `expected`'s fields, then `extra`, then the
        timings, in that order, and last `family` where one is given (a host
        name's line: 4, 6 or None); connect_ms and answer_ms are null unless the
        visit connected and a line decided it. Returns elapsed_ms."""
        keys = [key for key, _ in pairs]
        self.assertEqual(keys, list(ALWAYS) + list(extra) + TIMINGS + ([] if family == () else ["family"]))
        values = dict(pairs)
        if family != ():
            self.assertEqual(values.pop("family"), family)
        elapsed = values.pop("elapsed_ms")
        self.assertIsInstance(elapsed, int)
        self.assertGreaterEqual(elapsed, 0)
        self.assertRegex(values.pop("time"), RFC3339_MS)
        for name, happened in (("connect_ms", connected), ("answer_ms", answered)):
            value = values.pop(name)
            if happened:
                self.assertIsInstance(value, float, name)
                self.assertTrue(0 <= value <= elapsed + 1, (name, value, elapsed))
            else:
                self.assertIsNone(value, name)
        self.assertEqual(values, expected)
        return elapsed

    def test_every_result_kind(self):
        network = start_network(self, EVERY_RESULT)
        a = network.addr
        closed_port = free_port()
        entries = [a(1), "%s:%d" % (a(2), closed_port), "no-such-host.invalid", a(3), a(4), a(5), a(6), a(7), a(8),
                   a(9)]
        run = RedirectedRun(self, {}, b"ignored\n",
                            ["--json", "--timeout", "1", "--servers", ",".join(entries), "lobby"])
        # While the last server is silent, every earlier line is out already.
        network.wait_for(lambda entries: any(e.address == a(9) and e.data.startswith(b"/join") for e in entries),
                         "the join at the silent server")
        before_the_end = run.stdout()
        status, out, err = run.finish()
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(before_the_end.split("\n")[:len(entries) - 1], out.split("\n")[:len(entries) - 1])

        def common(entry, address, port, result):
            return {"server": entry, "address": address, "port": port, "channel": "lobby", "result": result}

        # fields, extra fields, joined (None: not even an address), a line decided it
        expected = [
            (dict(common(a(1), a(1), 6112, "operator"), user="alice", flags=0x12), ("user", "flags"), True, True),
            (common(entries[1], a(2), closed_port, "unreachable"), (), False, False),
            (common("no-such-host.invalid", None, 6112, "unreachable"), (), None, False),
            (common(a(3), a(3), 6112, "no_operator"), (), True, False),
            (common(a(4), a(4), 6112, "channel_full"), (), True, True),
            (common(a(5), a(5), 6112, "channel_missing"), (), True, True),
            (common(a(6), a(6), 6112, "channel_restricted"), (), True, True),
            (common(a(7), a(7), 6112, "error"), (), True, True),
            (dict(common(a(8), a(8), 6112, "unhandled_event"), event=1020), ("event",), True, True),
            (common(a(9), a(9), 6112, "timeout"), (), True, False),
        ]
        objects = lines_of(self, out)
        self.assertEqual(len(objects), len(expected), out)
        lines = out.split("\n")
        # Compact, in order, numbers as numbers.
        self.assertRegex(lines[0], r'\A\{"server":"%s","address":"%s","port":6112,"channel":"lobby",'
                                   r'"result":"operator","user":"alice","flags":18,"elapsed_ms":\d+,'
                                   r'"time":"[-0-9T:.]{23}Z","connect_ms":\d+\.\d{3},"answer_ms":\d+\.\d{3}\}\Z'
                         % ((re.escape(a(1)),) * 2))
        self.assertIn('"address":null,', lines[2])
        for (fields, extra, joined, answered), pairs in zip(expected, objects):
            with self.subTest(fields["server"][:40], result=fields["result"]):
                name = fields["server"] == "no-such-host.invalid"
                elapsed = self.assert_fields(pairs, fields, extra, connected=bool(joined), answered=answered,
                                             family=None if name else ())
                # A visit's own time: the join waits a second; a refused connect does not.
                if joined:
                    self.assertGreaterEqual(elapsed, JOIN_PAUSE_MS)
                elif joined is False:
                    self.assertLess(elapsed, JOIN_PAUSE_MS)
        for number in range(3, 10):
            with self.subTest(join=number):
                (connection,) = network.connections(number)
                self.assertEqual(received(connection)[1][1], b"/join lobby\r\n")

    def cut_connections(self, scenario, expected):
        """JSON results of a scan of the scenario's servers, and its console
        text: nothing between connect and disconnect, whatever the result."""
        network = start_network(self, scenario)
        entries = network.servers(*range(1, len(expected) + 1))
        (status, out, err), (text_status, text, text_err) = run_redirected_many(self, [
            ({}, b"", ["--json", "-s", entries, "lobby"]), ({}, b"", ["-n", "-s", entries, "lobby"])])
        self.assertEqual((status, err, text_status, text_err), (0, "", 0, ""))
        self.assertEqual([dict(pairs)["result"] for pairs in lines_of(self, out)], expected)
        for pairs in lines_of(self, out):
            self.assert_fields(pairs, dict(pairs[:5]))
        self.assertEqual(text, d.BANNER + "...".join(d.quiet_end(network.addr(n))
                                                     for n in range(1, len(expected) + 1)))

    def test_a_reset_is_not_a_close(self):
        # A reset before a line decided the result, in the member list or
        # before it, is connection_lost; a clean close stays no_operator.
        self.cut_connections("""
server %1
  logon
  join
  send "2010 self Guest 0000\\r\\n1007 entered \\"lobby\\"\\r\\n1001 member bob 0006\\r\\n"
  pause 100
  reset
server %2
  logon
  join
  reset
server %3
  logon
  join
  send "1001 member bob 0006\\r\\n"
  close
""", ["connection_lost", "connection_lost", "no_operator"])

    def test_a_join_sent_into_a_broken_connection_is_connection_lost(self):
        # The server is gone a second before the join: its send fails, then the read sees an end.
        self.cut_connections("server %1\n  logon\n  reset\nserver %2\n  logon\n  join\n  close\n",
                             ["connection_lost", "no_operator"])

    def test_an_account_and_password_that_fit_one_logon_are_sent_and_longer_ones_refused(self):
        # Each passes its own check; the logon line holds 249 bytes of the two.
        network = start_network(self, "server %1\n")
        account = "a" * ACCOUNT_MAX
        fits = "p" * (249 - ACCOUNT_MAX)
        status, out, err = run_redirected(self, {"OPSCAN_PASSWORD": fits}, b"",
                                          ["--json", "-t", "0.2", "-s", network.addr(1), "-a", account, "lobby"])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(len(lines_of(self, out)), 1)
        (connection,) = network.connections(1)
        self.assertEqual(received(connection)[0][1], b"\x03\x04" + account.encode() + b"\r\n" + fits.encode() + b"\r\n")
        for password in ("p" + fits, "p" * PASSWORD_MAX):
            with self.subTest(password_bytes=len(password)):
                status, out, err = run_redirected(self, {"OPSCAN_PASSWORD": password}, b"",
                                                  ["--json", "-s", network.addr(1), "-a", account, "lobby"])
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err, "opscan: --account and OPSCAN_PASSWORD together do not fit the logon line: "
                                      "with this account, the password may hold at most 122 bytes\n")
        self.assertEqual(len(network.connections(1)), 1)

    def test_a_host_name_gives_the_address_it_resolved_to(self):
        port = free_port()
        network = start_network(self, "server 127.0.0.1\n  channel lobby\n    member alice 0002\n", port=port)
        entry = "localhost:%d" % port
        status, out, err = run_redirected(self, {}, b"lobby\n", ["--json", "--servers", entry])
        self.assertEqual((status, err), (0, ""))
        (pairs,) = lines_of(self, out)
        self.assert_fields(pairs, {"server": entry, "address": "127.0.0.1", "port": port, "channel": "lobby",
                                   "result": "operator", "user": "alice", "flags": 2}, ("user", "flags"),
                           answered=True, family=4)

    def test_strings_are_escaped_and_bad_utf8_replaced(self):
        names = [b"ev\x1b[31mil\x07\x7f\x01\x1f",  # escape sequence and control bytes
                 b'q"uo\\te\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80',  # quote, backslash, valid UTF-8
                 b"cut\xe2\x82off\xff\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe9l\xe8ve\xe2\x82",  # invalid UTF-8
                 b"c1\xc2\x9b31m\xc2\x80bi\xe2\x80\xaedi\xe2\x81\xa6"]  # C1 and bidirectional controls
        network = start_network(self, "".join(
            "server %%%d\n  logon\n  join\n  send %s\n" % (n, quoted(b"1001 member " + name + b" 0002\r\n"))
            for n, name in enumerate(names, 1)))
        channel = b'c"h\\an\xc3\xa9\xe2\x82'
        # No CHANNEL operand: the first word of standard input, without a prompt.
        status, out, err = run_redirected(self, {}, b" \t" + channel + b" more words\n",
                                          ["--json", "--servers", network.servers(1, 2, 3, 4)])
        self.assertEqual((status, err), (0, ""))
        # Written as \u escapes, so that `jq -r` cannot hand them to a terminal raw.
        for raw in (b"\xc2\x9b", b"\xc2\x80", b"\xe2\x80\xae", b"\xe2\x81\xa6"):
            self.assertNotIn(raw, out.encode("latin-1"))
        self.assertIn(r'"user":"c1\u009b31m\u0080bi\u202edi\u2066"', out)
        objects = lines_of(self, out)
        self.assertEqual(len(objects), len(names), out)
        for number, (name, pairs) in enumerate(zip(names, objects), 1):
            with self.subTest(name=name):
                self.assert_fields(pairs, {"server": network.addr(number), "address": network.addr(number),
                                           "port": 6112, "channel": channel.decode("utf-8", errors="replace"),
                                           "result": "operator", "user": name.decode("utf-8", errors="replace"),
                                           "flags": 2}, ("user", "flags"), answered=True)
                (connection,) = network.connections(number)
                self.assertEqual(received(connection)[1][1], b"/join " + channel + b"\r\n")


if __name__ == "__main__":
    unittest.main()
