"""The exit prompt's key wait on a terminal: raw mode, the echoed key, the
terminal given back as it was, also when the wait is ended by a signal."""

import resource
import signal
import termios
import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import TtyRun

LFLAG = 3
ENDING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGPIPE, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ)


class KeyWaitOnTerminal(unittest.TestCase):
    def reach_exit_prompt(self):
        """A scan of one unreachable server, stopped at the exit prompt in raw mode."""
        network = start_network(self, scenarios.ALL_DOWN)
        run = TtyRun(self, {"OPSCAN_SERVERS": network.addr(1)})
        run.read_until(d.CHANNEL_PROMPT)
        run.type(b"lobby\r")
        run.read_until(d.EXIT_PROMPT)
        raw = run.wait_for_raw_mode()
        return run, raw, d.scan([d.failed()], typed="lobby\n")

    def test_keys_are_read_raw_and_written_back(self):
        cases = [
            ("a letter", b"k", "k\r\n"),
            ("Ctrl+C counts as a key", b"\x03", "\x03\r\n"),
            ("Enter", b"\r", "\r\r\n"),
            ("a two-byte character, whole", "\u00e9".encode(), "\u00e9".encode().decode("latin-1") + "\r\n"),
            ("a three-byte character, whole", "\u20ac".encode(), "\u20ac".encode().decode("latin-1") + "\r\n"),
            ("a four-byte character, whole", "\U0001f600".encode(), "\U0001f600".encode().decode("latin-1") + "\r\n"),
            ("a cursor key writes nothing back", b"\x1b[A", ""),
        ]
        for what, key, echoed in cases:
            with self.subTest(what):
                run, raw, before_key = self.reach_exit_prompt()
                for flag in ("ECHO", "ICANON", "ISIG"):
                    self.assertEqual(raw[LFLAG] & getattr(termios, flag), 0, flag + " still on")
                run.type(key)
                self.assertEqual(run.finish(), 0)
                self.assertEqual(run.text(), before_key + echoed)
                self.assertEqual(run.modes(), run.modes_before)

    def test_a_signal_that_ends_the_wait_gives_the_terminal_back(self):
        # Every signal whose default action ends the process; some of them dump core.
        limit = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, limit[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, limit)
        for number in ENDING_SIGNALS:
            with self.subTest(number.name):
                run, _, before_key = self.reach_exit_prompt()
                run.signal(number)
                self.assertEqual(run.finish(), -number)
                self.assertEqual(run.modes(), run.modes_before)
                self.assertEqual(run.text(), before_key)


if __name__ == "__main__":
    unittest.main()
