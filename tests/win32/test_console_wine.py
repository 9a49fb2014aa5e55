"""The console dialogue of the Windows build on Wine's console, compared
screen line for screen line: the whole scan, the channel prompt, the key
wait and its console mode."""

import os
import re
import tempfile
import unittest

import dialogue as d
import scenarios
import win32_config
import e2e_config
from chat_network import start_network
from console_screen import ConsoleScreen, screen_lines
from opscan_runs import environment
from transcript import received

LONG_WORD = "c" * 150
CHANNEL_MAX = 99
PROBE_VERDICT = "probe: raw during the wait yes, mode afterwards restored"


def start_scan(test_case, settings):
    return ConsoleScreen(test_case, e2e_config.opscan_command, environment(settings))


class ConsoleDialogueOnWine(unittest.TestCase):
    def scan_to_exit_prompt(self, scenario, numbers, channel_keys=("lobby", "Enter")):
        network = start_network(self, scenario)
        screen = start_scan(self, {"OPSCAN_SERVERS": network.servers(*numbers)})
        screen.wait_for_text(d.CHANNEL_PROMPT.rstrip())
        screen.send(*channel_keys)
        screen.wait_for_text(d.EXIT_PROMPT.rstrip())
        return network, screen

    def test_whole_scans(self):
        cases = [
            # what, scenario, servers, the visits' texts from the network
            ("every outcome", scenarios.EVERY_OUTCOME, range(1, 10), scenarios.every_outcome_visits),
            ("nothing reachable", scenarios.ALL_DOWN, range(1, 10), lambda network: [d.failed()] * 9),
        ]
        for what, scenario, numbers, visits in cases:
            with self.subTest(what):
                network, screen = self.scan_to_exit_prompt(scenario, numbers)
                screen.send("k")
                status, lines = screen.finish()
                self.assertEqual(status, 0)
                self.assertEqual(lines, screen_lines(d.scan(visits(network), typed="lobby\n") + "k\r\n"))

    def test_the_first_word_typed_is_joined(self):
        cases = [
            # what, keys typed at the prompt, the channel joined
            ("leading blanks", ("   lobby", "Enter"), "lobby"),
            ("two words", ("lobby extra", "Enter"), "lobby"),
            ("empty lines before the word", ("Enter", "Enter", "  ", "Enter", "lobby", "Enter"), "lobby"),
            ("a word cut to 99 characters", (LONG_WORD, "Enter"), LONG_WORD[:CHANNEL_MAX]),
        ]
        for what, keys, channel in cases:
            with self.subTest(what):
                network, screen = self.scan_to_exit_prompt(scenarios.NO_CHANNELS, [1], keys)
                screen.send("k")
                status, lines = screen.finish()
                self.assertEqual(status, 0)
                visit = screen_lines(d.missing(network.addr(1)) + d.EXIT_PROMPT + "k")
                self.assertEqual(lines[-len(visit):], visit)
                (connection,) = network.connections(1)
                self.assertEqual(received(connection)[1][1], b"/join " + channel.encode() + b"\r\n")

    def test_input_that_ends_before_a_word_is_refused(self):
        network = start_network(self, scenarios.NO_CHANNELS)
        screen = start_scan(self, {"OPSCAN_SERVERS": network.addr(1)})
        screen.wait_for_text(d.CHANNEL_PROMPT.rstrip())
        screen.send("C-z", "Enter")
        status, lines = screen.finish()
        self.assertEqual(status, 2)
        self.assertIn("opscan: no channel given", "\n".join(lines))
        self.assertEqual(network.connections(1), [])

    def test_keys_end_the_wait_and_are_written_back(self):
        cases = [
            # what, tmux key, the exit prompt's line afterwards (None: the prompt and at most one cell)
            ("a letter", "x", d.EXIT_PROMPT + "x"),
            ("a digit", "7", d.EXIT_PROMPT + "7"),
            ("Enter", "Enter", d.EXIT_PROMPT),
            ("function key F5", "F5", None),
            ("cursor key Up", "Up", None),
            ("editing key Delete", "DC", None),
        ]
        for what, key, prompt_line in cases:
            with self.subTest(what):
                _, screen = self.scan_to_exit_prompt(scenarios.ALL_DOWN, [1])
                screen.send(key)
                status, lines = screen.finish()
                self.assertEqual(status, 0)
                self.assertEqual(lines[:-1], screen_lines(d.scan([d.failed()], typed="lobby\n"))[:-1])
                if prompt_line is None:
                    self.assertTrue(lines[-1].startswith(d.EXIT_PROMPT.rstrip()), lines[-1])
                    self.assertLessEqual(len(lines[-1]), len(d.EXIT_PROMPT) + 1, lines[-1])
                else:
                    self.assertEqual(lines[-1], prompt_line.rstrip())

    def test_with_output_redirected_the_key_is_still_read_and_written_back_at_the_console(self):
        network = start_network(self, scenarios.ALL_DOWN)
        folder = tempfile.TemporaryDirectory(prefix="e2e-wine-")
        self.addCleanup(folder.cleanup)
        stdout_path = os.path.join(folder.name, "stdout")
        screen = ConsoleScreen(self, e2e_config.opscan_command, environment({"OPSCAN_SERVERS": network.addr(1)}),
                               stdout_path)
        screen.send("lobby", "Enter")
        screen.wait_for_text("lobby")
        screen.send("q")
        status, lines = screen.finish()
        self.assertEqual(status, 0)
        self.assertEqual(lines, ["lobby", "q"])  # the console's echo of the line, then the key
        with open(stdout_path, "rb") as f:
            self.assertEqual(f.read().decode("latin-1").replace("\r\n", "\n"), d.scan([d.failed()]))

    def test_ctrl_c_during_a_silent_server_ends_the_scan_and_keeps_the_screen(self):
        network = start_network(self, """
server %1
  channel lobby
    member alice 0002
server %2 silent
""")
        screen = start_scan(self, {"OPSCAN_SERVERS": network.servers(1, 2)})
        screen.wait_for_text(d.CHANNEL_PROMPT.rstrip())
        screen.send("lobby", "Enter")
        screen.wait_for_text("Connected to %s" % network.addr(2))
        screen.send("C-c")
        _, lines = screen.finish()  # Wine's status for a Ctrl+C exit is not Windows' own
        self.assertEqual(lines, screen_lines(d.BANNER + d.CHANNEL_PROMPT + "lobby\n" + d.ops("alice", network.addr(1)) +
                                             "...Connecting...\nConnected to %s\n" % network.addr(2)))


class KeyWaitConsoleMode(unittest.TestCase):
    def test_the_wait_is_raw_and_the_mode_comes_back(self):
        screen = ConsoleScreen(self, win32_config.probe_command, environment({}))
        screen.wait_for_text("probe: press a key")
        screen.send("k")
        status, lines = screen.finish()
        self.assertIn(PROBE_VERDICT, lines)
        self.assertEqual(status, 0)



class LiveViewOnWine(unittest.TestCase):
    def test_live_says_the_view_is_not_available_and_the_watch_writes_its_lines(self):
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n"
                                "  logon\n  join\n  answer\n  close\n")
        screen = ConsoleScreen(self, e2e_config.opscan_command + ["--live", "--count=1", "lobby"],
                               environment({"OPSCAN_SERVERS": network.addr(1)}))
        status, lines = screen.finish()
        self.assertEqual(status, 0)
        self.assertEqual(lines[0],
                         "opscan: the live view is not available on Windows; writing the change lines instead")
        self.assertRegex(lines[1], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ %s operator alice$" % re.escape(network.addr(1)))
        self.assertEqual(lines[2], "")
        self.assertTrue(lines[3].startswith("server ") and "longest without (s)" in lines[3], lines)
        self.assertEqual(lines[4].split()[:2], [network.addr(1), "1"])

if __name__ == "__main__":
    unittest.main()
