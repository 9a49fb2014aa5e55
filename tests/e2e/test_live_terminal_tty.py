"""--live and what else goes on at its terminal, read through pyte: another
program writing over the screen, an interactive shell's job control, keys
read from the terminal whatever standard input is, and terminal types the
view refuses."""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import unittest

import e2e_config
from chat_network import start_network
from live_screen import LiveRun
from test_live_tty import ONE_OPERATOR, header, live_args, round_done, round_shown

KEYS = "  q quit  r reset  p pause  ^L repaint"
SCRAWL = "wall: the system goes down"


def children_of(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except (OSError, ValueError):
            continue
        if entry.isdigit() and int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry))
    return found


def shows_view(run, after_round):
    """The view is on screen as drawn whole: the header of a later round, the row, nothing of anyone else."""
    text = "\n".join(run.lines())
    return round_shown(run) > after_round and header(run).endswith(KEYS) and SCRAWL not in text and (
        "Stopped" not in text and "$ " not in text)


class Repaints(unittest.TestCase):
    def test_ctrl_l_and_every_twelfth_round_draw_over_what_another_program_wrote(self):
        network = start_network(self, ONE_OPERATOR + "server %2 down\n")
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)}, live_args())
        run.wait_for(round_done(1, 2), "round 1")
        for row, repaint in ((3, b"\x0c"), (4, None)):
            with self.subTest(repaint=repaint):
                run.write_over(b"\x1b[%d;1H%s" % (row, SCRAWL.encode()))
                run.wait_for_text(SCRAWL)
                written = round_shown(run)
                if repaint is None:
                    # Rounds after it redraw only what changed, until the twelfth.
                    run.wait_for(lambda r: round_shown(r) >= 11, "round 11", seconds=30)
                    self.assertIn(SCRAWL, run.lines()[row - 1])
                else:
                    run.type(repaint)
                # A repaint is written in more than one piece: wait for the scrawled row to be drawn too.
                run.wait_for(lambda r: shows_view(r, written if repaint else 11) and all(
                    r.lines()[n + 1].startswith(network.addr(n) + " ") for n in (1, 2)),
                             "the whole screen drawn again", seconds=30)
                self.assertTrue(run.lines()[row - 1].startswith(network.addr(row - 2) + " "), run.lines())
        self.assertTrue(header(run).endswith(KEYS), "the key list names Ctrl+L")


class JobControl(unittest.TestCase):
    def test_stopped_under_a_shell_it_comes_back_whole_and_in_the_background_it_waits(self):
        network = start_network(self, ONE_OPERATOR)
        settings = {"OPSCAN_SERVERS": network.servers(1), "PS1": "$ ", "HISTFILE": "/dev/null"}
        shell = LiveRun(self, settings, ["--norc", "--noprofile", "-i"], command=["bash"], stderr="tty")
        shell.wait_for_text("$")
        shell.type(shlex.join(e2e_config.opscan_command + live_args()).encode() + b"\r")
        shell.wait_for(round_done(1, 1), "round 1")
        view_modes = shell.stty()
        (opscan,) = children_of(shell.process.pid)
        self.addCleanup(lambda: os.kill(opscan, signal.SIGKILL) if opscan in children_of(shell.process.pid) else 0)

        # Stopped from elsewhere: the shell takes the terminal, sets its own modes and writes its lines.
        os.kill(opscan, signal.SIGSTOP)
        shell.wait_for_text("Stopped")
        self.assertNotEqual(shell.stty(), view_modes)
        shell.type(b"fg\r")
        stopped_at = round_shown(shell)
        shell.wait_for(lambda r: shows_view(r, stopped_at), "the view drawn whole after fg")
        self.assertEqual(shell.stty(), view_modes, "the view's modes set again")

        # Continued from elsewhere, in the background: nothing drawn over the shell's prompt, nothing read.
        os.kill(opscan, signal.SIGSTOP)
        shell.wait_for_text("Stopped")
        stopped_at = round_shown(shell)
        screen = shell.lines()
        os.kill(opscan, signal.SIGCONT)
        shell.read_for(2.5)  # two rounds and more
        self.assertEqual(shell.lines(), screen)
        shell.type(b"fg\r")
        shell.wait_for(lambda r: shows_view(r, stopped_at), "the view drawn whole after fg")
        self.assertEqual(shell.stty(), view_modes)
        shell.type(b"q")
        shell.wait_for_text("longest without (s)")
        shell.type(b"exit\r")
        status, _ = shell.finish()
        self.assertEqual(status, 0)


class KeysFromTheTerminal(unittest.TestCase):
    def test_keys_are_read_from_the_terminal_whatever_standard_input_is(self):
        network = start_network(self, ONE_OPERATOR)
        cases = [  # standard input, the command line
            ("null", live_args()),
            ("closed", live_args()),
            (b"lobby\n", live_args()[:-1]),  # a pipe that gave the channel
        ]
        for stdin, args in cases:
            with self.subTest(stdin=stdin):
                run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, args, stdin=stdin)
                run.wait_for(round_done(1, 1), "round 1")
                offered = header(run)
                run.type(b"q")
                self.assertEqual(run.finish(seconds=10), (0, ""), "q typed at the terminal ends the watch")
                self.assertTrue(offered.endswith(KEYS), offered)

    def test_with_no_terminal_to_read_no_keys_are_offered(self):
        network = start_network(self, ONE_OPERATOR)
        # Not its controlling terminal, and standard input elsewhere: nothing to read keys from.
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args(), controlling=False, stdin="null")
        run.wait_for(round_done(1, 1), "round 1")
        self.assertRegex(header(run), r"^lobby  round \d+  every 1 s  last \d\d:\d\d:\d\dZ$")


class TerminalTypes(unittest.TestCase):
    def test_a_terminal_that_cannot_move_the_cursor_is_refused_as_an_unknown_one_is(self):
        folder = tempfile.TemporaryDirectory(prefix="e2e-terminfo-")
        self.addCleanup(folder.cleanup)
        source = os.path.join(folder.name, "nocup.src")
        with open(source, "w") as f:  # lines, a clear, but no cursor address
            f.write("nocup|a terminal that cannot move its cursor,\n\tam, cols#80, lines#24, bel=^G, cr=\\r, "
                    "cud1=\\n, ind=\\n, clear=\\E[H\\E[J,\n")
        subprocess.run(["tic", "-o", folder.name, source], check=True, capture_output=True)
        network = start_network(self, ONE_OPERATOR)
        cases = [  # TERM, the reason
            ("dumb", "cannot move the cursor"),
            ("nocup", "cannot move the cursor"),
            ("no-such-terminal", "is not known"),
        ]
        for term, reason in cases:
            with self.subTest(term):
                run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1), "TERM": term, "TERMINFO": folder.name},
                              live_args("--count=2"))
                status, err = run.finish()
                self.assertEqual((status, err), (0, "opscan: --live: the terminal type %s %s\n" % (term, reason)))
                # The watch's own lines instead: round 1's, then the summary.
                text = run.output.decode()
                self.assertRegex(text, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ %s operator alice\r\n" %
                                 re.escape(network.addr(1)))
                self.assertIn("longest without (s)", text)


if __name__ == "__main__":
    unittest.main()
