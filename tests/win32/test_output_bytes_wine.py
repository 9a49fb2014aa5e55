"""The bytes the Windows build writes to a redirected standard output, read
as written (run_e2e_wine.py turns CR LF into LF only for the other suites):
output for scripts and monitors ends its lines in LF alone, as on Linux,
and promtool reads the metrics; the console dialogue keeps CR LF."""

import subprocess
import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import RedirectedRun

PROMTOOL = "/usr/bin/promtool"
NOT_READ = b"from-stdin\n"  # a scheduler gives no standard input; it must never be the channel


def run_raw(test_case, settings, stdin_bytes, args):
    """Runs the program to its exit; returns its status and standard output's bytes."""
    run = RedirectedRun(test_case, settings, stdin_bytes, args)
    status = run.finish()[0]
    with open(run.stdout_path, "rb") as f:
        return status, f.read()


class OutputBytesOnWine(unittest.TestCase):
    def test_machine_output_ends_its_lines_in_lf_alone(self):
        network = start_network(self, scenarios.MONITORED)
        servers = ["-t", "2", "-j", "4", "-s", network.servers(1, 2, 3, 4)]
        cases = [
            # what, arguments, exit status, lines written
            ("json", ["--json"] + servers + ["lobby"], 0, 4),
            ("check plugin", ["--format=nagios"] + servers + ["lobby"], 1, 5),
            ("check plugin refusing its options", ["--format=nagios", "--bogus", "lobby"], 3, 1),
            ("metrics", ["--format=prometheus"] + servers + ["lobby"], 0, None),
            ("watch", ["--watch=1", "--count=2"] + servers + ["lobby"], 0, None),
            ("watch in JSON", ["--watch=1", "--count=2", "--json"] + servers + ["lobby"], 0, 4),
        ]
        for what, args, expected_status, line_count in cases:
            with self.subTest(what):
                status, out = run_raw(self, {}, NOT_READ, args)
                self.assertEqual(status, expected_status, out)
                self.assertNotIn(b"\r", out)
                self.assertTrue(out.endswith(b"\n"), out)
                if line_count is not None:
                    self.assertEqual(out.count(b"\n"), line_count, out)
                if what == "metrics":
                    check = subprocess.run([PROMTOOL, "check", "metrics"], input=out, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, timeout=60)
                    self.assertEqual((check.returncode, check.stdout), (0, b""), out)

    def test_the_console_dialogue_keeps_cr_lf(self):
        network = start_network(self, scenarios.EVERY_OUTCOME)
        status, out = run_raw(self, {"OPSCAN_SERVERS": network.servers(*range(1, 10))}, b"lobby\n", [])
        self.assertEqual(status, 0)
        expected = d.scan(scenarios.every_outcome_visits(network)).replace("\n", "\r\n")
        self.assertEqual(out.decode("latin-1"), expected)


if __name__ == "__main__":
    unittest.main()
