"""The command line: what each option refuses and what it does, the channel
operand, server entries with ports and host names, help and version."""

import os
import re
import tempfile
import unittest

import dialogue as d
import e2e_config
from chat_network import start_network
from e2e_config import servers_max
from loopback_ports import free_port
from opscan_runs import run_redirected, run_redirected_many
from transcript import connections_to, received

EXIT_BAD_USAGE = 2
VERSION = "opscan 1.1.0\n"
LONG_OPTIONS = ("--servers=LIST", "--account=NAME", "--log=FILE", "--timeout=SECONDS", "--parallel=N", "--json",
                "--no-wait", "--help", "--version")
VARIABLES = ("OPSCAN_SERVERS", "OPSCAN_ACCOUNT", "OPSCAN_PASSWORD", "OPSCAN_LOG", "OPSCAN_TIMEOUT",
             "OPSCAN_PARALLEL")
LOGON_START = b"Attempting to connect...\r\n"

NAME_253 = ".".join(["n" * 63] * 3 + ["n" * 53, "invalid"])
NAME_254 = ".".join(["n" * 63] * 3 + ["n" * 54, "invalid"])
LABEL_63 = "l" * 63 + ".invalid"
LABEL_64 = "l" * 64 + ".invalid"

# An operator for the account `chief` only; the default account gets "Error".
CHIEF_ONLY = """
server %1
  account chief
  channel lobby
    member alice 0012
"""


def logon(account, password="Maple"):
    return b"\x03\x04" + account.encode() + b"\r\n" + password.encode() + b"\r\n"


def read_file(path):
    """The file's bytes, or None when it was never made."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


IPV4 = "not a dotted-decimal IPv4 address (four numbers 0 to 255, no leading zeros)"
PORT = "the port must be 1 to 65535, in decimal without leading zeros"
NOT_IPV6 = "not an IPv6 address"
ZONE = "a zone index (%...) is not taken: a chat server's address is global"
NUMERIC_NAME = "an address must be four decimal numbers, not a name the resolver reads as a number"
LABEL = "each label of a host name is 1 to 63 bytes"
HYPHEN = "a label of a host name cannot begin or end with '-'"
NOT_SECONDS = "--timeout: not a number of seconds from 0.1 to 86400"
BAD_ACCOUNT = "--account: holds a blank or a control byte"
CONTROL_CHANNEL = "the channel holds a control byte"


def ipv6_refusal(reason):
    """What an IPv6 form is refused with: the Windows build has IPv4 alone."""
    return "this build supports IPv4 only" if e2e_config.opscan_command[-1].lower().endswith(".exe") else reason


def bad_command_lines(live):
    """(what, arguments, the message after "opscan: ") for what must be
    refused; `live` is a server that answers."""
    cases = [
        ("an unknown long option", ["--bogus"], "unknown option '--bogus'"),
        ("an unknown short option", ["-x"], "unknown option '-x'"),
        ("a value given to --json", ["--json=yes"], "option '--json=yes' takes no value"),
        ("a value given to --no-wait", ["--no-wait=1"], "option '--no-wait=1' takes no value"),
        ("more than one operand", ["lobby", "extra"], "more than one channel given"),
    ]
    cases += [("%s without its value" % option, [option], "option '%s' needs a value" % option)
              for option in ("--servers", "--account", "--log", "--timeout", "--parallel", "-s", "-t")]
    cases += [("--timeout %r" % value, ["--timeout=" + value], NOT_SECONDS)
              for value in ("0.05", "0", "86401", "86400.5", "abc", "1e3", "nan", "1.5s", "-1")]
    cases += [("--timeout ''", ["--timeout="], "--timeout: the value is empty")]
    cases += [("--timeout %r" % value, ["--timeout=" + value],
               "--timeout: more than three decimals: the limit is kept to the millisecond")
              for value in ("86400.0001", "1.0005")]
    # Each bad entry but the first follows a good one: every entry is checked.
    most = servers_max()
    not_visits = "--parallel: not a count of visits from 1 to %d" % most
    servers = [("too many entries", ",".join([live] + ["h"] * most), "more than %d servers" % most), ("no entry", " , ", "holds no server")]
    servers += [(what, live + "," + entry, 'entry 2, "%s": %s' % (shown or entry, reason))
                for what, entry, shown, reason in (
        ("three numbers", "1.2.3", None, IPV4), ("a leading zero", "010.0.0.1", None, IPV4),
        ("five numbers", "127.0.0.1.1", None, IPV4), ("a number above 255", "1.2.3.256", None, IPV4),
        ("an underscore", "a_b", None, "a host name holds only letters, digits, hyphens and dots"),
        ("a trailing hyphen", "host-", None, HYPHEN), ("a leading hyphen", "-host", None, HYPHEN),
        ("an empty label", "a..b", None, LABEL), ("a trailing dot", "host.", None, LABEL),
        ("a leading dot", ".host", None, LABEL), ("port 0", "x:0", None, PORT), ("port 65536", "x:65536", None, PORT),
        ("a port with a leading zero", "x:07", None, PORT), ("an empty port", "x:", None, PORT),
        ("a port that is no number", "x:ab", None, PORT), ("no host", ":6112", None, "no host before the port"),
        ("two colons, never HOST:PORT", "x:1:2", None, ipv6_refusal(NOT_IPV6)),
        ("a zone index", "[fe80::1%eth0]:6112", None, ipv6_refusal(ZONE)),
        ("an IPv6 address without its ']'", "[::1:6112", None, ipv6_refusal("an IPv6 address in brackets needs its ']'")),
        ("a hex name the resolver reads as an address", "0x7f.1", None, NUMERIC_NAME),
        ("a hex number the resolver reads as an address", "0x7f000001", None, NUMERIC_NAME),
        ("a 254-byte name", NAME_254, "n" * 60 + "...", "a host name is at most 253 bytes"),
        ("a 64-byte label", LABEL_64, "l" * 60 + "...", LABEL))]
    cases += [("--servers: " + what, ["--servers=" + value], "--servers: " + message)
              for what, value, message in servers]
    cases += [("--account with " + what, ["--account=" + value], message)
              for what, value, message in (("a space", "a b", BAD_ACCOUNT), ("a tab", "a\tb", BAD_ACCOUNT),
                                           ("a control byte", "a\x01b", BAD_ACCOUNT), ("DEL", "a\x7fb", BAD_ACCOUNT),
                                           ("128 bytes", "a" * 128, "--account: longer than 127 bytes"),
                                           ("nothing", "", "--account: the value is empty"))]
    cases += [("--parallel %r" % value, ["--parallel=" + value], not_visits) for value in ("0", str(most + 1), "x", "1.5", "-1")]
    cases += [("--parallel ''", ["--parallel="], "--parallel: the value is empty")]
    cases += [("a channel of " + what, [value], message)
              for what, value, message in (
        ("nothing", "", "the channel is empty"), ("100 bytes", "c" * 100, "the channel is longer than 99 bytes"),
        ("a CR", "a\rb", CONTROL_CHANNEL), ("an LF", "a\nb", CONTROL_CHANNEL), ("a tab", "a\tb", CONTROL_CHANNEL),
        ("byte 0x01", "a\x01b", CONTROL_CHANNEL), ("byte 0x1F", "a\x1fb", CONTROL_CHANNEL),
        ("byte 0x7F", "a\x7fb", CONTROL_CHANNEL))]
    return cases


class Refusals(unittest.TestCase):
    def test_bad_command_lines_are_refused_before_any_scan(self):
        network = start_network(self, "server %1\n")
        cases = bad_command_lines(network.addr(1))
        results = run_redirected_many(self, [({"OPSCAN_SERVERS": network.addr(1)}, b"lobby\n", args)
                                             for _, args, _ in cases])
        for (what, _, message), (status, out, err) in zip(cases, results):
            with self.subTest(what):
                self.assertEqual((status, out, err),
                                 (EXIT_BAD_USAGE, "", "opscan: %s\nTry 'opscan --help'.\n" % message))
        self.assertEqual(network.entries(), [], "nothing is scanned")

    def test_bad_settings_of_the_new_variables_are_refused(self):
        network = start_network(self, "server %1\n")
        cases = [("OPSCAN_TIMEOUT", "abc"), ("OPSCAN_TIMEOUT", "0.05"), ("OPSCAN_TIMEOUT", "86401"),
                 ("OPSCAN_ACCOUNT", "a b"), ("OPSCAN_ACCOUNT", "a\x01b"), ("OPSCAN_ACCOUNT", "a" * 128),
                 ("OPSCAN_PARALLEL", "0"), ("OPSCAN_PARALLEL", str(servers_max() + 1)), ("OPSCAN_PARALLEL", "x")]
        results = run_redirected_many(self, [({"OPSCAN_SERVERS": network.addr(1), variable: value}, b"lobby\n", [])
                                             for variable, value in cases])
        for (variable, value), (status, out, err) in zip(cases, results):
            with self.subTest(variable=variable, value=value):
                self.assertEqual((status, out), (EXIT_BAD_USAGE, ""))
                self.assertRegex(err, r"\Aopscan: %s: [^\n]+\n\Z" % variable)
        self.assertEqual(network.entries(), [], "nothing is scanned")


class Options(unittest.TestCase):
    def test_help_and_version(self):
        network = start_network(self, "server %1\n")
        runs = [["--help"], ["-h"], ["--version"], ["-V"]]
        (long_help, short_help, long_version, short_version) = run_redirected_many(
            self, [({"OPSCAN_SERVERS": network.addr(1)}, b"lobby\n", args) for args in runs])
        self.assertEqual(long_help, short_help)
        status, out, err = long_help
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("Usage: opscan [OPTION]... [CHANNEL]\n"), out)
        for word in LONG_OPTIONS + VARIABLES:
            self.assertIn(word, out)
        for limit in ("blanks (1 to %d;", "at once (1 to %d)"):  # the build's own, for -s and -j
            self.assertIn(limit % servers_max(), out)
        for version in (long_version, short_version):
            self.assertEqual(version, (0, VERSION, ""))
        self.assertEqual(network.entries(), [], "nothing is scanned")

    def test_long_and_short_forms_do_what_they_say(self):
        network = start_network(self, """
server %1
  account chief
  channel "my channel"
    member alice 0012
""")
        a1 = network.addr(1)
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            logs = [os.path.join(folder, name) for name in ("long.log", "short.log")]
            runs = [["--servers=" + a1, "--account", "chief", "--log=" + logs[0], "--timeout", "30", "--parallel=1",
                     "--no-wait", "my channel"],
                    ["-s", a1, "-achief", "-l", logs[1], "-t30", "-j", "1", "-n", "my channel"]]
            results = run_redirected_many(self, [({}, b"other\n", args) for args in runs])
            log_texts = [read_file(path) for path in logs]
        for form, result, log in zip(("long", "short"), results, log_texts):
            with self.subTest(form):
                # The channel operand: no channel prompt. -n: no exit prompt.
                self.assertEqual(result, (0, d.BANNER + d.ops("alice", a1), ""))
                # With --parallel, whatever its number, log lines name their server.
                self.assertEqual(log, b"[" + a1.encode() + b"] " + LOGON_START)
        for connection in network.connections(1):
            self.assertEqual([data for _, data in received(connection)], [logon("chief"), b"/join my channel\r\n"])

    def test_account_from_the_environment(self):
        network = start_network(self, CHIEF_ONLY)
        a1 = network.addr(1)
        cases = [("set", "chief", d.ops("alice", a1), logon("chief")),
                 ("empty is the default", "", d.error(a1), logon("Guest"))]
        results = run_redirected_many(self, [({"OPSCAN_SERVERS": a1, "OPSCAN_ACCOUNT": account}, b"lobby\n", [])
                                             for _, account, _, _ in cases])
        for (what, _, visit, _), result in zip(cases, results):
            with self.subTest(what):
                self.assertEqual(result, (0, d.scan([visit]), ""))
        self.assertEqual(sorted(received(c)[0][1] for c in network.connections(1)),
                         sorted(expected for _, _, _, expected in cases))

    def test_an_option_wins_over_its_variable(self):
        network = start_network(self, """
server %1
  account chief
  channel lobby
    member alice 0012
  logon
  join
  pause 400
  answer
server %2
  channel lobby
    member bob 0002
""")
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            from_variable, from_option = os.path.join(folder, "variable.log"), os.path.join(folder, "option.log")
            settings = {"OPSCAN_SERVERS": network.addr(2), "OPSCAN_ACCOUNT": "nobody", "OPSCAN_LOG": from_variable,
                        "OPSCAN_TIMEOUT": "0.1"}
            result = run_redirected(self, settings, b"lobby\n",
                                    ["--servers", network.addr(1), "--account", "chief", "--log", from_option,
                                     "--timeout", "30"])
            logs = read_file(from_option), read_file(from_variable)
        self.assertEqual(result, (0, d.scan([d.ops("alice", network.addr(1))]), ""))
        self.assertEqual(logs, (LOGON_START, None))
        (connection,) = network.connections(1)
        self.assertEqual(received(connection)[0][1], logon("chief"))
        self.assertEqual(network.connections(2), [])

    def test_log_option_appends_what_the_log_setting_does(self):
        network = start_network(self, """
server %1 close
server %2
  logon
  join
  send "1020 odd event 0000\\r\\n"
server %3 down
""")
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            paths = [os.path.join(folder, name) for name in ("option.log", "setting.log")]
            for path in paths:
                with open(path, "wb") as f:
                    f.write(b"earlier line\r\n")
            settings = {"OPSCAN_SERVERS": network.servers(1, 2, 3)}
            results = run_redirected_many(self, [(settings, b"lobby\n", ["--log", paths[0]]),
                                                 (dict(settings, OPSCAN_LOG=paths[1]), b"lobby\n", [])])
            from_option, from_setting = [read_file(path) for path in paths]
        a = network.addr
        for result in results:
            self.assertEqual(result, (0, d.scan([d.quiet_end(a(1)), d.quiet_end(a(2)), d.failed()]), ""))
        self.assertEqual(from_option, from_setting)
        self.assertRegex(from_option, rb"\Aearlier line\r\n(Attempting to connect\.\.\.\r\n[^\r\n]+\r\n){3}\Z")

    def test_channel_operand_is_joined_as_given_without_a_prompt(self):
        network = start_network(self, "server %1\n")
        cases = [("a space", ["my channel"], b"my channel"), ("99 bytes", ["c" * 99], b"c" * 99),
                 ("after --", ["--", "-dash"], b"-dash")]
        results = run_redirected_many(self, [({"OPSCAN_SERVERS": network.addr(1)}, b"other\n", args)
                                             for _, args, _ in cases])
        for (what, _, _), result in zip(cases, results):
            with self.subTest(what):
                self.assertEqual(result, (0, d.BANNER + d.missing(network.addr(1)) + d.EXIT_PROMPT, ""))
        joins = sorted(received(c)[1][1] for c in network.connections(1))
        self.assertEqual(joins, sorted(b"/join " + channel + b"\r\n" for _, _, channel in cases))


class ServerEntries(unittest.TestCase):
    def test_host_names_and_ports(self):
        port = free_port()
        network = start_network(self, """
server 127.0.0.1
  channel lobby
    member alice 0002
server %1
  channel lobby
    member bob 0012
""", port=port)
        localhost, first = "localhost:%d" % port, "%s:%d" % (network.addr(1), port)
        result = run_redirected(self, {}, b"lobby\n", ["--servers", localhost + " " + first])
        self.assertEqual(result, (0, d.scan([d.ops("alice", localhost), d.ops("bob", first)]), ""))
        self.assertEqual(len(network.connections(1)), 1)
        self.assertEqual(len(connections_to(network.entries(), "127.0.0.1")), 1)

    def test_names_that_do_not_resolve_fail_and_the_scan_goes_on(self):
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0002\n")
        names = ["no-such-host.invalid", LABEL_63, NAME_253]
        with tempfile.TemporaryDirectory(prefix="e2e-log-") as folder:
            path = os.path.join(folder, "opscan.log")
            result = run_redirected(self, {}, b"lobby\n",
                                    ["--log", path, "--servers", ",".join(names + [network.addr(1)])])
            log = read_file(path)
        self.assertEqual(result, (0, d.scan([d.failed()] * len(names) + [d.ops("alice", network.addr(1))]), ""))
        self.assertIsNotNone(log, "no log was written")
        log = log.decode("latin-1")
        visits = log.split(LOGON_START.decode())
        self.assertEqual(visits[0], "")
        self.assertEqual(len(visits), len(names) + 2)
        for name, visit in zip(names, visits[1:]):
            with self.subTest(name=name[:30]):
                self.assertTrue(name in visit or re.search(r"lookup|resolv", visit, re.IGNORECASE),
                                "the log does not say why %r failed: %r" % (name, visit))

    def test_more_than_nine_entries_with_ports_and_repeats(self):
        network = start_network(self, "".join("server %%%d down\n" % n for n in range(1, 9)) +
                                "server %9\n  channel lobby\n    member bob 0002\n")
        a = network.addr
        entries = [a(n) for n in range(1, 9)] + [a(9), a(1) + ":6112", a(2), a(9) + ":6112"]
        result = run_redirected(self, {}, b"lobby\n", ["--servers", " ,\n\t".join(entries)])
        self.assertEqual(result, (0, d.scan([d.failed()] * 8 + [d.ops("bob", a(9))] + [d.failed()] * 2 +
                                            [d.ops("bob", a(9) + ":6112")]), ""))
        self.assertEqual(len(network.connections(9)), 2)


if __name__ == "__main__":
    unittest.main()
