"""The channel prompt on a terminal: what is typed, and the channel joined."""

import unittest

import dialogue as d
import scenarios
from chat_network import start_network
from opscan_runs import TtyRun
from transcript import received

LONG_WORD = "c" * 150
CHANNEL_MAX = 99


class ChannelPromptOnTerminal(unittest.TestCase):
    def test_the_first_word_typed_is_joined(self):
        cases = [
            # what, typed bytes, the terminal's echo (and a warning on stderr), the channel joined
            ("leading blanks", b"   \tlobby\r", "   \tlobby\n", "lobby"),
            ("two words", b"lobby extra\r", "lobby extra\n", "lobby"),
            ("empty lines before the word", b"\r\r  \rlobby\r", "\n\n  \nlobby\n", "lobby"),
            ("a word cut to 99 characters, and said so", LONG_WORD.encode() + b"\r",
             LONG_WORD + "\nopscan: channel name cut to 99 bytes\n", LONG_WORD[:CHANNEL_MAX]),
        ]
        for what, typed, echo, channel in cases:
            with self.subTest(what):
                network = start_network(self, scenarios.NO_CHANNELS)
                run = TtyRun(self, {"OPSCAN_SERVERS": network.addr(1)})
                run.read_until(d.CHANNEL_PROMPT)
                run.type(typed)
                run.read_until(d.EXIT_PROMPT)
                run.wait_for_raw_mode()
                run.type(b"k")
                self.assertEqual(run.finish(), 0)
                self.assertEqual(run.text(), d.scan([d.missing(network.addr(1))], typed=echo) + "k\r\n")
                (connection,) = network.connections(1)
                join = received(connection)[1][1]
                self.assertEqual(join, b"/join " + channel.encode() + b"\r\n")

    def test_input_that_ends_before_a_word_is_refused(self):
        network = start_network(self, scenarios.NO_CHANNELS)
        run = TtyRun(self, {"OPSCAN_SERVERS": network.addr(1)})
        run.read_until(d.CHANNEL_PROMPT)
        run.type(b"\x04")
        self.assertEqual(run.finish(), 2)
        self.assertEqual(run.text(), d.BANNER + d.CHANNEL_PROMPT + "opscan: no channel given\n")
        self.assertEqual(network.connections(1), [])


if __name__ == "__main__":
    unittest.main()
