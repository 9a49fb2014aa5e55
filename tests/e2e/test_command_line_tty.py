"""The command line on a terminal: with -n, or with --json, the scan ends
without the key wait, which only a terminal would show; with a CHANNEL
operand nothing is typed at all. The terminal is left as it was."""

import json
import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import TtyRun

EXIT_SECONDS = 10  # a scan of one refused server; a key wait would outlast it


class CommandLineOnTerminal(unittest.TestCase):
    def test_no_key_wait_with_no_wait_or_json(self):
        network = start_network(self, scenarios.ALL_DOWN)
        a1 = network.addr(1)
        for what, options in (("-n", ["-n"]), ("--json", ["--json"])):
            with self.subTest(what):
                run = TtyRun(self, {}, options + ["--servers", a1, "lobby"])
                self.assertEqual(run.finish(EXIT_SECONDS), 0)
                if what == "-n":
                    self.assertEqual(run.text(), d.BANNER + d.failed())
                else:
                    self.assertEqual(json.loads(run.text())["result"], "unreachable")
                    self.assertTrue(run.text().endswith("}\n"), run.text())
                self.assertEqual(run.modes(), run.modes_before)


if __name__ == "__main__":
    unittest.main()
