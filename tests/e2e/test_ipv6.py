"""A list that mixes both families on ::1 and a loopback block: every
format shows the IPv6 entry whole, JSON's address in RFC 5952 form with its
family, and -4/-6 refuse an address of the other family. The Windows build
(WinSock 1.1) refuses every IPv6 form instead."""

import json
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

import e2e_config
from chat_network import start_network
from opscan_runs import run_redirected
from plugin_grammar import check_first_line

MIXED = """
server [::1]
  channel lobby
    member bob 0006
    member alice 0012
server %1
  channel lobby
    member erin 0002
server %2 down
"""


def windows_build():
    return e2e_config.opscan_command[-1].lower().endswith(".exe")


def free_ipv6_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
        s.bind(("::1", 0))
        return s.getsockname()[1]


@unittest.skipIf(windows_build(), "the Windows build supports IPv4 only")
class MixedFamilies(unittest.TestCase):
    def setUp(self):
        self.port = free_ipv6_port()
        self.network = start_network(self, MIXED, port=self.port)
        self.six = "[0:0::1]:%d" % self.port  # written long: shown as written, the address as RFC 5952 writes it
        self.four = "%s:%d" % (self.network.addr(1), self.port)
        self.down = "%s:%d" % (self.network.addr(2), self.port)
        self.listed = ",".join((self.six, self.four, self.down))

    def run_format(self, *args):
        return run_redirected(self, {}, b"", ["-n", "--servers", self.listed] + list(args) + ["lobby"])

    def test_console(self):
        status, out, _ = self.run_format()
        self.assertIn("Connected to %s\n" % self.six, out)
        self.assertIn("alice has ops according to %s\n" % self.six, out)
        self.assertIn("erin has ops according to %s\n" % self.four, out)

    def test_json_address_and_family(self):
        _, out, _ = self.run_format("--json")
        lines = [json.loads(line, object_pairs_hook=list) for line in out.splitlines()]
        six, four, down = (dict(pairs) for pairs in lines)
        self.assertEqual((six["server"], six["address"], six["result"], six["user"]), (self.six, "::1", "operator", "alice"))
        self.assertEqual(lines[0][-1], ("family", 6))  # appended after every other field
        self.assertEqual((four["address"], four["user"]), (self.network.addr(1), "erin"))
        self.assertNotIn("family", four)  # an IPv4 address entry's line keeps its shape
        self.assertNotIn("family", down)

    def test_nagios_long_text(self):
        status, out, _ = self.run_format("--format=nagios")
        lines = out.splitlines()
        check_first_line(self, lines[0])
        self.assertTrue(any(self.six in line for line in lines[1:]), out)
        # -6 as the Monitoring Plugins take it: the IPv6 server alone.
        status, out, _ = run_redirected(self, {}, b"", ["--format=nagios", "-6", "-s", self.six, "lobby"])
        self.assertEqual((0, "OK"), (status, check_first_line(self, out.splitlines()[0])[0]))

    def test_watch_shows_the_entry_whole(self):
        _, out, _ = self.run_format("--watch=1", "--count=1")
        self.assertRegex(out, r"Z %s operator alice\n" % re.escape(self.six))
        self.assertRegex(out, r"\n%s +1 " % re.escape(self.six))  # the summary's row

    def test_prometheus_labels(self):
        _, out, _ = self.run_format("--format=prometheus")
        self.assertIn('server="%s"' % self.six, out)
        if shutil.which("promtool") is None:
            return
        with tempfile.TemporaryFile() as metrics:
            metrics.write(out.encode())
            metrics.seek(0)
            checked = subprocess.run(["promtool", "check", "metrics"], stdin=metrics, capture_output=True, timeout=60)
        self.assertEqual(0, checked.returncode, checked.stderr)

    def test_family_options_refuse_the_other_family(self):
        for option, refused in (("-4", self.six), ("--ipv6", self.four)):
            with self.subTest(option):
                status, out, err = self.run_format(option)
                self.assertEqual(2, status)
                self.assertIn('server "%s": an IPv' % refused, err)
        status, out, _ = run_redirected(self, {"OPSCAN_FAMILY": "6"}, b"", ["-n", "--servers", self.six, "lobby"])
        self.assertEqual(0, status, out)
        self.assertIn("alice has ops", out)


@unittest.skipUnless(windows_build(), "the Linux build supports IPv6")
class WindowsBuild(unittest.TestCase):
    def test_every_ipv6_form_is_refused_with_one_message(self):
        for entry in ("[::1]:6112", "[::1]", "::1", "2001:db8::1"):
            for how in ("--servers", "OPSCAN_SERVERS"):
                with self.subTest(entry=entry, how=how):
                    settings = {"OPSCAN_SERVERS": entry} if how == "OPSCAN_SERVERS" else {}
                    args = ["-n"] + (["--servers", entry] if how == "--servers" else []) + ["lobby"]
                    status, out, err = run_redirected(self, settings, b"", args)
                    self.assertEqual(2, status)
                    self.assertIn('"%s": this build supports IPv4 only' % entry, err)


if __name__ == "__main__":
    unittest.main()
