"""A thousand servers from one chatnet: records in list order with every kind
of result, a stop mid-scan writing every visit that ended, --max-time cutting
the rest, the check plugin's counts, and a descriptor limit below what -j
asks. Linux only: the Win32 build takes 64 servers."""

import ipaddress
import json
import os
import random
import signal
import subprocess
import tempfile
import time
import unittest

import e2e_config
from chat_network import end_process, read_first_line, start_process
from opscan_runs import RedirectedRun, run_redirected

COUNT = 1000
# (first server, count, scenario lines after "servers FIRST COUNT", the result)
RANGES = [
    (0, 600, "\n  channel lobby\n    member op%n 0012\n", "operator"),
    (600, 100, " down\n", "unreachable"),
    (700, 60, " close\n", "no_operator"),  # closed before any member line
    (760, 60, "\n  channel lobby full\n", "channel_full"),
    (820, 60, "\n  channel help\n", "channel_missing"),
    (880, 60, "\n  channel lobby restricted\n", "channel_restricted"),
    (940, 60, " silent\n", "timeout"),
]
EXIT_CANNOT_LISTEN = 3


class ManyServers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if e2e_config.build_is_win32():
            raise unittest.SkipTest("the Windows build takes 64 servers")
        cls.folder = tempfile.TemporaryDirectory(prefix="e2e-many-")
        for _ in range(20):
            first = ipaddress.ip_address("127.%d.%d.1" % (random.randrange(100, 250), random.randrange(0, 200)))
            cls.addresses = [str(first + n) for n in range(COUNT)]
            path = os.path.join(cls.folder.name, "scenario.txt")
            with open(path, "w") as f:
                for start, count, lines, _ in RANGES:
                    f.write("servers %s %d%s" % (cls.addresses[start], count, lines))
            cls.network = start_process([e2e_config.chatnet_path, "--time-limit", "300", path],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if read_first_line(cls.network, e2e_config.READY_SECONDS).startswith(b"chatnet: ready"):
                break
            end_process(cls.network)
            if cls.network.returncode != EXIT_CANNOT_LISTEN:
                raise AssertionError("chatnet did not start: %r" % cls.network.stderr.read())
        cls.list_path = os.path.join(cls.folder.name, "servers.txt")
        with open(cls.list_path, "w") as f:
            f.write("\n".join(cls.addresses) + "\n")

    @classmethod
    def tearDownClass(cls):
        end_process(cls.network)
        cls.network.stdout.close()
        cls.network.stderr.close()
        cls.folder.cleanup()

    def expected(self):
        results = []
        for _, count, _, result in RANGES:
            results += [result] * count
        return results

    def records(self, out):
        return [json.loads(line) for line in out.splitlines()]

    def test_a_scan_of_a_thousand_keeps_list_order_and_every_result(self):
        status, out, err = run_redirected(self, {}, b"", ["-j", "1000", "-t", "2", "--format=json", "-S",
                                                          self.list_path, "lobby"])
        self.assertEqual("", err)
        records = self.records(out)
        self.assertEqual(self.addresses, [r["server"] for r in records])
        self.assertEqual(self.expected(), [r["result"] for r in records])
        self.assertEqual(["op%d" % n for n in range(1, 601)], [r["user"] for r in records[:600]])

    def test_the_check_counts_a_thousand(self):
        status, out, _ = run_redirected(self, {}, b"", ["-j", "1000", "-t", "2", "--format=nagios", "-S",
                                                        self.list_path, "lobby"])
        first, *long_text = out.splitlines()
        self.assertEqual(1, status, "400 without an operator: WARNING")
        self.assertIn("600 of 1000", first)
        counts = {}
        for _, count, _, result in RANGES:
            counts[result] = counts.get(result, 0) + count
        # Every kind seen, in the order the kinds are listed, each over the whole list.
        perfdata = ["with_operator=600;;;0;1000", "without_operator=400;0;999;0;1000"] + [
            "%s=%d;;;0;1000" % (kind, counts[kind]) for kind in
            ("no_operator", "unreachable", "channel_full", "channel_missing", "channel_restricted", "timeout")]
        self.assertEqual(perfdata, first.split(" | ")[1].split()[:-1])
        self.assertEqual(self.addresses, [line.split(": ")[0] for line in long_text])
        self.assertEqual(self.expected(), [line.split(": ")[1].split()[0] for line in long_text])

    def test_max_time_cuts_the_rest_and_a_stop_writes_every_ended_visit(self):
        # On one core the round's deadline comes while plans still wait for room: they are not visited, not lost.
        for wrapper in ([], ["taskset", "-c", "0"]):
            with self.subTest(wrapper=wrapper):
                status, out, _ = run_redirected(self, {}, b"", ["-j", "100", "-t", "30", "-m", "1.5",
                                                                "--format=json", "-S", self.list_path, "lobby"],
                                                wrapper=wrapper)
                results = [r["result"] for r in self.records(out)]
                self.assertEqual(COUNT, len(results))
                self.assertEqual(["operator"] * 100, results[:100])
                self.assertEqual("not_visited", results[-1])
        run = RedirectedRun(self, {}, b"", ["-j", "100", "-t", "30", "--format=json", "-S", self.list_path,
                                            "lobby"])
        time.sleep(2.5)
        run.signal(signal.SIGINT)
        run.finish()
        records = self.records(run.stdout())
        self.assertLess(len(records), COUNT)
        self.assertGreaterEqual(len(records), 100)
        self.assertEqual(self.addresses[:len(records)], [r["server"] for r in records])

    def test_a_descriptor_limit_below_what_j_asks_is_said_and_the_scan_ends_whole(self):
        status, out, err = run_redirected(self, {}, b"", ["-j", "1000", "-t", "2", "--format=json", "-S",
                                                          self.list_path, "lobby"],
                                          wrapper=["prlimit", "--nofile=300:300"])
        self.assertRegex(err, r"\Aopscan: descriptors allow only \d+ of 1000 visits at once\n\Z")
        self.assertEqual(self.expected(), [r["result"] for r in self.records(out)])


if __name__ == "__main__":
    unittest.main()
