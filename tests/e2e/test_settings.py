"""The settings from the environment: refused forms, the password in the
logon, the log file's lines."""

import os
import tempfile
import unittest

import dialogue as d
from chat_network import start_network
from e2e_config import servers_max
from loopback_ports import free_port
from opscan_runs import run_redirected
from transcript import received

EXIT_BAD_SETTING = 2
PASSWORD_MAX = 127

ONE_OPERATOR = """
server %1
  password "%s"
  channel lobby
    member alice 0002
"""


class Settings(unittest.TestCase):
    def assert_refused(self, settings, variable, network):
        status, out, err = run_redirected(self, settings, b"lobby\n")
        self.assertEqual(status, EXIT_BAD_SETTING)
        self.assertEqual(out, "")
        self.assertRegex(err, r"\Aopscan: %s: [^\n]+\n\Z" % variable)
        self.assertEqual(network.entries(), [], "nothing is scanned")

    def test_refused_server_lists(self):
        network = start_network(self, "server %1\n")
        first = network.addr(1)
        cases = [
            ("too many entries", ",".join([first] + ["h"] * servers_max())),
            ("three numbers", first + ",127.0.0"),
            ("a number above 255", first + " 127.0.0.256"),
            ("a leading zero", first + ",127.0.0.01"),
            ("another separator", first + ";" + first),
            ("separators only", " , ,"),
        ]
        for what, value in cases:
            with self.subTest(what):
                self.assert_refused({"OPSCAN_SERVERS": value}, "OPSCAN_SERVERS", network)

    def test_lists_of_64_entries_and_host_names_are_accepted(self):
        network = start_network(self, "server %1 down\nserver %2\n")
        down, live = network.addr(1), network.addr(2)
        nothing_there = "localhost:%d" % free_port()
        for what, value, visits in (
                ("64 entries", ",".join([down] * 63 + [live]), [d.failed()] * 63 + [d.missing(live)]),
                ("a host name", live + "," + nothing_there, [d.missing(live), d.failed()])):
            with self.subTest(what):
                result = run_redirected(self, {"OPSCAN_SERVERS": value}, b"lobby\n")
                self.assertEqual(result, (0, d.scan(visits), ""))

    def test_servers_separated_by_commas_and_blanks(self):
        network = start_network(self, "server %1\nserver %2\nserver %3\n")
        status, out, _ = run_redirected(
            self, {"OPSCAN_SERVERS": " %s, %s\t%s " % (network.addr(3), network.addr(1), network.addr(2))},
            b"lobby\n")
        self.assertEqual(status, 0)
        self.assertEqual(out, d.scan([d.missing(network.addr(n)) for n in (3, 1, 2)]))

    def test_password_goes_into_the_logon(self):
        password = "s3cret pass!"
        network = start_network(self, ONE_OPERATOR.replace("%s", password))
        for what, settings, report in (
                ("the set password", {"OPSCAN_PASSWORD": password}, d.ops("alice", network.addr(1))),
                ("the default is refused", {}, d.error(network.addr(1)))):
            with self.subTest(what):
                status, out, _ = run_redirected(self, dict(settings, OPSCAN_SERVERS=network.addr(1)), b"lobby\n")
                self.assertEqual(status, 0)
                self.assertEqual(out, d.scan([report]))
        first, second = network.connections(1)
        self.assertEqual(received(first)[0][1], b"\x03\x04Guest\r\n" + password.encode() + b"\r\n")
        self.assertEqual(received(second)[0][1], b"\x03\x04Guest\r\nMaple\r\n")

    def test_refused_passwords(self):
        network = start_network(self, "server %1\n")
        for what, value in (("too long", "p" * (PASSWORD_MAX + 1)), ("a line feed", "a\nb"),
                            ("a carriage return", "a\rb")):
            with self.subTest(what):
                self.assert_refused({"OPSCAN_SERVERS": network.addr(1), "OPSCAN_PASSWORD": value},
                                    "OPSCAN_PASSWORD", network)

    def test_log_lines_are_appended(self):
        network = start_network(self, """
server %1 close
server %2
  logon
  join
  send "1020 odd event 0000\\r\\n"
server %3 down
""")
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            path = os.path.join(folder, "opscan.log")
            with open(path, "wb") as f:
                f.write(b"earlier line\r\n")
            status, out, _ = run_redirected(
                self, {"OPSCAN_SERVERS": network.servers(1, 2, 3), "OPSCAN_LOG": path}, b"lobby\n")
            with open(path, "rb") as f:
                log = f.read()
        self.assertEqual(status, 0)
        self.assertEqual(out, d.scan([d.quiet_end(network.addr(1)), d.quiet_end(network.addr(2)), d.failed()]))
        # The refused connect's line carries the platform's own code for "refused".
        self.assertRegex(log, rb"\Aearlier line\r\n"
                              rb"Attempting to connect\.\.\.\r\n"
                              rb"recv\(\) returned 0, error code 0\r\n"
                              rb"Attempting to connect\.\.\.\r\n"
                              rb"Unhandled event ID 1020\r\n"
                              rb"Attempting to connect\.\.\.\r\n"
                              rb"connect\(\) failed, error code [1-9][0-9]*\r\n\Z")

    def test_a_log_that_cannot_be_opened_is_refused(self):
        network = start_network(self, "server %1\n")
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            self.assert_refused({"OPSCAN_SERVERS": network.addr(1), "OPSCAN_LOG": folder}, "OPSCAN_LOG", network)


if __name__ == "__main__":
    unittest.main()
