"""-S, --servers-file: the server list from a file or from standard input,
one entry a line, and every way a file is refused."""

import json
import os
import tempfile
import unittest

from chat_network import start_network
from e2e_config import servers_file_mib, servers_max
from opscan_runs import run_redirected, run_redirected_many

USAGE_HINT = "Try 'opscan --help'.\n"
STDIN_CLOSED = ["sh", "-c", 'exec "$0" "$@" <&-']


class ServersFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="e2e-servers-")
        self.addCleanup(self.folder.cleanup)

    def file(self, data, name="servers.txt"):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_a_file_and_standard_input_give_the_list_in_order(self):
        network = start_network(self, "".join("server %%%d\n  channel lobby\n    member op%d 0002\n" % (n, n)
                                              for n in (1, 2, 3)))
        a = network.addr
        listing = ("\ufeff# the lobby's servers, after a byte-order mark\n\n  %s  \n\t%s:6112\t# with its port\r\n%s"
                   % (a(3), a(1), a(2))).encode()
        path = self.file(listing)
        runs = run_redirected_many(self, [
            ({}, b"", ["--json", "-S", path, "lobby"]),
            ({}, listing, ["--json", "--servers-file=-", "lobby"]),
            # The file wins over the setting, as --servers does.
            ({"OPSCAN_SERVERS": "192.0.2.1"}, b"", ["--json", "--servers-file", path, "lobby"])])
        for status, out, err in runs:
            self.assertEqual((status, err), (0, ""))
            self.assertEqual([(o["server"], o["user"]) for o in map(json.loads, out.splitlines())],
                             [(a(3), "op3"), (a(1) + ":6112", "op1"), (a(2), "op2")])

    def test_refusals_name_the_file_and_line(self):
        path = self.file(b"127.0.0.1\n# fine\n127.0.0.300\n", "bad.txt")
        most = servers_max()
        too_many = self.file(b"".join(b"127.0.%d.%d\n" % (n // 250, n % 250 + 1) for n in range(most + 1)),
                             "many.txt")
        two = self.file(b"127.0.0.1 127.0.0.2\n", "two.txt")
        comma = self.file(b"127.0.0.1,127.0.0.2\n", "comma.txt")  # as -s takes them, but one a line here
        nul = self.file(b"127.0.0.1\n127.0.0.2\x00\n", "zero.txt")  # "nul" names a device on Windows
        empty = self.file(b"# nothing\n\n   \n", "empty.txt")
        huge = self.file(b"#" * (servers_file_mib() << 20) + b"\n127.0.0.1\n", "huge.txt")
        long_entry = self.file(b"a" * 300 + b"\n", "long.txt")
        missing = os.path.join(self.folder.name, "missing.txt")
        cases = [
            (["-S", path], b"", path + ":3: \"127.0.0.300\": not a dotted-decimal IPv4 address (four numbers 0 to "
                                      "255, no leading zeros)\n"),
            (["-S", "-"], b"\n\nbad_name\n", "-:3: \"bad_name\": a host name holds only letters, digits, hyphens "
                                              "and dots\n"),
            (["-S", too_many], b"", too_many + ":%d: more than %d servers\n" % (most + 1, most)),
            (["-S", two], b"", two + ":1: more than one entry on the line\n"),
            (["-S", comma], b"", comma + ":1: more than one entry on the line\n"),
            (["-S", nul], b"", nul + ":2: holds a NUL byte\n"),
            (["-S", empty], b"", empty + ": holds no server\n"),
            (["-S", huge], b"", huge + ": larger than %d MiB\n" % servers_file_mib()),
            (["-S", long_entry], b"", long_entry + ":1: \"" + "a" * 60 + "...\": longer than any entry (259 bytes)\n"),
        ]
        runs = run_redirected_many(self, [({}, stdin, args + ["lobby"]) for args, stdin, _ in cases])
        for (args, _, message), (status, out, err) in zip(cases, runs):
            with self.subTest(args=args):
                self.assertEqual((status, out, err), (2, "", "opscan: " + message))
        status, out, err = run_redirected(self, {}, b"", ["-S", missing, "lobby"])
        self.assertEqual(status, 2)
        self.assertRegex(err, r"\Aopscan: %s: cannot open: .+\n\Z" % missing)

    def test_a_closed_standard_input_is_said_to_be_closed(self):
        status, out, err = run_redirected(self, {}, b"", ["-S", "-", "lobby"], wrapper=STDIN_CLOSED)
        self.assertEqual((status, out, err), (2, "", "opscan: -: standard input is closed\n"))

    def test_usage_errors(self):
        path = self.file(b"127.0.0.1\n")
        cases = [
            (["-S", path, "-s", "127.0.0.1", "lobby"], "--servers and --servers-file cannot both be given"),
            (["-S", "-"], "--servers-file=- reads standard input: give the channel as an operand"),
            (["--servers-file="], "--servers-file: the value is empty"),
            # A second list would silently replace the first.
            (["-s", "127.0.0.1", "--servers", "127.0.0.2", "lobby"],
             "--servers given more than once: give one list, its entries separated by commas or blanks"),
            (["-S", path, "--servers-file", path, "lobby"], "--servers-file given more than once"),
        ]
        runs = run_redirected_many(self, [({}, b"127.0.0.1\n", args) for args, _ in cases])
        for (args, message), (status, out, err) in zip(cases, runs):
            with self.subTest(args=args):
                self.assertEqual((status, out, err), (2, "", "opscan: %s\n%s" % (message, USAGE_HINT)))


if __name__ == "__main__":
    unittest.main()
