"""--live on a real pseudo-terminal, read through a terminal emulator
(pyte): the rows after round 1, a cell that changes with the network, a
resize, the columns' widths and their cuts, text beyond ASCII, scrolling,
the keys q, r and p, and the terminal's modes after every way out."""

import re
import signal
import unittest

from chat_network import start_network
from live_screen import LiveRun, terminal_key
from opscan_runs import sanitized

CLOSE = "  logon\n  join\n  answer\n  close\n"
WIDTH = 120
LAST = WIDTH - 1  # the strip's newest cell

# One server of each kind a cell shows.
EVERY_KIND = ("server %1\n  channel lobby\n    member bob 0006\n    member alice 0012\n" + CLOSE
              + "server %2 down\n"
              + "server %3\n  channel lobby full\n" + CLOSE
              + "server %4 close\n"
              + "server %5 silent\n")

# Alice is operator on %1 for two visits; from the third nobody is.
ALICE_LEAVES = ("server %1\n  channel lobby\n    member alice 0012\n" + CLOSE
                + "from connection 3\n  channel lobby\n    member bob 0006\n" + CLOSE)

ONE_OPERATOR = "server %1\n  channel lobby\n    member alice 0012\n" + CLOSE

MARK = "\u2026"  # where a cut is

# Parts of the header, in the order shown; each is shown whole or not at all.
HEADER_PARTS = [r"lobby", r"round \d+", r"every 1 s", r"last \d\d:\d\d:\d\dZ", r"PAUSED: p resumes", r"q quit",
                r"r reset", r"p pause", r"\^L repaint", r"rows \d+-\d+ of \d+"]


def live_args(*extra):
    return ["--live", "--watch=1", "-t", "1", "-j", "9"] + list(extra) + ["lobby"]


def header(run):
    return run.lines()[0]


def round_shown(run):
    match = re.search(r"round (\d+)", header(run))
    return int(match.group(1)) if match else 0


def round_done(number, servers):
    """The screen shows round `number` with every server's cell of it in the strip."""
    return lambda run: round_shown(run) > number or (
        round_shown(run) == number and all(run.cell(2 + i, LAST)[0] != " " for i in range(servers))
        and _kept(run, 2, number))


def _kept(run, row, number):
    return all(run.cell(row, LAST - back)[0] != " " for back in range(number))


def fields(line):
    """A row's columns: they are two spaces or more apart."""
    return re.split(" {2,}", line.strip())


def is_cut_of(shown, full):
    """shown is full, or full cut in the middle at the mark, keeping no more of its start than of its end."""
    head, mark, tail = shown.partition(MARK)
    if not mark:
        return shown == full
    return full.startswith(head) and full.endswith(tail) and len(head) <= len(tail) < len(full) - len(head)


def whole_parts(header):
    """Whether the header is made of whole parts, in their order."""
    at = 0
    for part in header.split("  "):
        while at < len(HEADER_PARTS) and not re.fullmatch(HEADER_PARTS[at], part):
            at += 1
        if at == len(HEADER_PARTS):
            return False
        at += 1
    return True


class LiveScreen(unittest.TestCase):
    def test_round_one_shows_every_server_with_its_result_figures_and_a_cell_of_its_kind(self):
        network = start_network(self, EVERY_KIND)
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3, 4, 5)}, live_args())
        run.wait_for(lambda r: all(r.cell(2 + i, LAST)[0] != " " for i in range(5)), "round 1's cells")
        lines = run.lines()
        self.assertRegex(lines[0], r"^lobby  round [12]  every 1 s  last \d\d:\d\d:\d\dZ  q quit  r reset  p pause"
                                   r"  \^L repaint$")
        self.assertRegex(lines[1], r"^server +result +last/avg/worst ms  rch%  op%  history  @ operator  \. none")
        expected = [  # result, answer shown, reached, with operator, the cell, its colour
            (network.addr(1), "operator alice", True, "100%", "100%", "@", "green"),
            (network.addr(2), "unreachable", False, "0%", "0%", "x", "red"),
            (network.addr(3), "channel_full", True, "100%", "0%", "!", "magenta"),
            (network.addr(4), "no_operator", False, "100%", "0%", ".", "brown"),
            (network.addr(5), "timeout", False, "100%", "0%", "?", "cyan"),
        ]
        for row, (server, result, answered, reached, operator, mark, colour) in enumerate(expected, start=2):
            with self.subTest(server):
                fields = lines[row].split()
                self.assertEqual(fields[0], server)
                self.assertEqual(" ".join(fields[1:-6]), result)
                figures = fields[-6:-3]
                self.assertEqual(all(re.fullmatch(r"\d+\.\d", f) for f in figures), answered, lines[row])
                self.assertEqual(all(f == "-" for f in figures), not answered, lines[row])
                self.assertEqual(fields[-3:-1], [reached, operator])
                self.assertEqual(run.cell(row, LAST), (mark, colour))
                self.assertEqual(run.cell(row, lines[row].index(result)), (result[0], colour))
        self.assertEqual(lines[7:], [""] * 17)

    def test_a_cell_changes_colour_and_character_when_the_network_changes(self):
        network = start_network(self, ALICE_LEAVES)
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args())
        run.wait_for(lambda r: r.cell(2, LAST)[0] == ".", "the round without alice")
        self.assertEqual([run.cell(2, LAST - back) for back in range(3)],
                         [(".", "brown"), ("@", "green"), ("@", "green")])
        self.assertIn("no_operator", run.lines()[2])
        self.assertEqual(run.cell(2, LAST - 3)[0], " ", "three rounds, three cells")

    def test_with_no_color_set_the_cells_keep_their_characters_and_lose_their_colours(self):
        network = start_network(self, ONE_OPERATOR + "server %2 down\n")
        # Without --watch, --live's rounds are 5 s apart.
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)}, ["--live", "lobby"], env={"NO_COLOR": "1"})
        run.wait_for(round_done(1, 2), "round 1")
        self.assertIn("  every 5 s  ", header(run))
        self.assertEqual([run.cell(2, LAST), run.cell(3, LAST)], [("@", "default"), ("x", "default")])
        self.assertEqual(run.cell(2, run.lines()[2].index("operator alice")), ("o", "default"))

    def test_a_round_cut_by_max_time_shows_its_visits_as_timeouts(self):
        # In turn: the silent server holds the round to its limit, and the next is never begun.
        network = start_network(self, "server %1 silent\n" + ONE_OPERATOR.replace("%1", "%2"))
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)},
                      ["--live", "--watch=2", "--max-time=1.5", "lobby"])
        run.wait_for(round_done(1, 2), "round 1")
        self.assertEqual([run.cell(2, LAST), run.cell(3, LAST)], [("?", "cyan"), ("?", "cyan")])
        self.assertEqual(len(network.connections(2)), 0)

    def test_a_resize_from_120_to_60_columns_lays_the_rows_out_again(self):
        # An operator's name long enough that the two columns never fit 24 whole, however short the address drawn.
        network = start_network(self, ONE_OPERATOR.replace("alice", "alice-of-lobby") + "server %2 down\n")
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2)}, live_args())
        run.wait_for(round_done(1, 2), "round 1")
        wide = run.lines()[2]
        self.assertTrue(wide.startswith(network.addr(1) + "  operator alice-of-lobby  "), wide)
        self.assertEqual(run.cell(2, LAST), ("@", "green"))
        run.resize(24, 60)
        # At 60 columns the server and the result share 24 columns, cut in the middle, and the strip has no room.
        run.wait_for(lambda r: len(r.lines()[2]) <= 60 and MARK in r.lines()[2], "the row laid out for 60 columns")
        lines = run.lines()
        self.assertTrue(whole_parts(lines[0]), lines[0])
        for line, server, result, figures in ((lines[2], network.addr(1), "operator alice-of-lobby", r"\d+\.\d"),
                                              (lines[3], network.addr(2), "unreachable", "-")):
            with self.subTest(server):
                shown = fields(line)
                self.assertTrue(is_cut_of(shown[0], server) and is_cut_of(shown[1], result), line)
                self.assertEqual(len(line), 24 + 35, "the shares end where 24 columns for both leave them")
                self.assertRegex(" ".join(shown[2:]), r"^(%s ){3}\d+%% \d+%%$" % figures)
        before = round_shown(run)
        run.wait_for(lambda r: round_shown(r) > before + 1, "rounds after the resize")

    def test_columns_take_what_they_hold_and_narrower_cuts_keep_each_end(self):
        network = start_network(self, "".join("server %%%d\n  channel lobby\n    member shift-op1%d 0012\n" % (n, n)
                                              + CLOSE for n in range(1, 10)))
        servers = [network.addr(n) for n in range(1, 10)]
        results = ["operator shift-op1%d" % n for n in range(1, 10)]
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(*range(1, 10))}, live_args(), columns=80)
        run.wait_for(lambda r: all(results[i] in r.lines()[2 + i] and r.lines()[2 + i].endswith("@") for i in range(9)),
                     "every result whole at 80 columns")
        for line, server, result in zip(run.lines()[2:11], servers, results):
            self.assertEqual(fields(line)[:2], [server, result])
            self.assertGreaterEqual(80 - line.index("100% 100%") - len("100% 100%  "), 10, "the strip keeps 10 cells")
        run.resize(24, 46)
        run.wait_for(lambda r: all(MARK in line for line in r.lines()[2:11]), "the rows cut for 46 columns")
        lines = run.lines()
        self.assertTrue(whole_parts(lines[0]), lines[0])
        texts = []
        for line, server, result in zip(lines[2:11], servers, results):
            with self.subTest(server):
                shown = fields(line)
                self.assertTrue(is_cut_of(shown[0], server) and is_cut_of(shown[1], result), line)
                self.assertTrue(shown[1].endswith(result[-4:]), "its distinguishing end: " + line)
                texts.append(shown[1])
        self.assertEqual(len(set(texts)), 9, texts)

    def test_text_beyond_ascii_is_shown_by_its_width_as_the_locale_allows(self):
        names = ["\u4e2d\u6587", "b\u00e9la", "ev\x1b[31m"]  # two wide characters, a narrow one, a control
        network = start_network(self, "".join(
            'server %%%d\n  channel lobby\n    member "%s" 0012\n' % (n, "".join("\\x%02x" % b for b in name.encode()))
            + CLOSE for n, name in enumerate(names, 1)))
        cases = [  # the locale, what each row shows
            ("C.UTF-8", ["operator \u4e2d\u6587", "operator b\u00e9la", "operator ev\\x1b[31m"]),
            ("C", ["operator \\xe4\\xb8\\xad\\xe6\\x96\\x87", "operator b\\xc3\\xa9la", "operator ev\\x1b[31m"]),
        ]
        for locale, shown in cases:
            with self.subTest(locale):
                run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3)}, live_args(), env={"LC_ALL": locale})
                run.wait_for(round_done(1, 3), "round 1")
                lines = run.lines()
                self.assertEqual([fields(line)[1] for line in lines[2:5]], shown)
                # By their width: every row's figures start in the same column.
                title = lines[1].index("last/avg/worst ms") + len("last/avg/worst ms")
                self.assertEqual([self.figures_end(run, row) for row in range(2, 5)], [title] * 3)
                if locale == "C.UTF-8":  # a wide character takes two cells, the second empty
                    column = lines[2].index("\u4e2d")
                    self.assertEqual([run.cell(2, column + i)[0] for i in range(4)], ["\u4e2d", "", "\u6587", ""])

    @staticmethod
    def figures_end(run, row):
        """The cell after a row's three answer figures."""
        cells = [run.cell(row, column)[0] for column in range(WIDTH)]
        text = "".join(c if c else "\0" for c in cells)
        return re.search(r"(\d+\.\d|-) +(\d+\.\d|-) +(\d+\.\d|-)  ", text).end() - 2

    def test_with_64_servers_on_24_rows_the_arrows_and_pages_scroll(self):
        def scenario(prefix):
            return "".join("server %s.%d\n  channel lobby\n    member op%d 0012\n" % (prefix, n, n) + CLOSE
                           for n in range(1, 65))
        network = start_network(self, scenario)
        prefix = network.addr(1).rsplit(".", 1)[0]
        servers = ",".join("%s.%d" % (prefix, n) for n in range(1, 65))
        run = LiveRun(self, {"OPSCAN_SERVERS": servers}, ["--live", "--watch=2", "-j", "64", "lobby"])

        def shows(first, last):
            def check(r):
                lines = r.lines()
                return (header(r).endswith("rows %d-%d of 64" % (first, last))
                        and lines[2].startswith("%s.%d " % (prefix, first))
                        and lines[23].startswith("%s.%d " % (prefix, last)) and "op%d" % last in lines[23])
            return check

        run.wait_for(shows(1, 22), "servers 1 to 22")
        steps = [  # key, the rows then shown
            (terminal_key("kcuu1"), (1, 22)),  # already at the top
            (terminal_key("kcud1"), (2, 23)),
            (terminal_key("knp"), (23, 44)),  # a page keeps the last row in sight
            (terminal_key("knp"), (43, 64)),  # the end stops at the last server
            (terminal_key("kcud1"), (43, 64)),
            (terminal_key("kpp"), (22, 43)),
            (terminal_key("khome"), (1, 22)),
        ]
        for key, (first, last) in steps:
            with self.subTest(key=key, first=first):
                run.type(key)
                run.wait_for(shows(first, last), "servers %d to %d" % (first, last))


class LiveKeys(unittest.TestCase):
    def test_r_resets_the_history_and_the_figures(self):
        network = start_network(self, ONE_OPERATOR)
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args())
        run.wait_for(lambda r: _kept(r, 2, 3), "three cells")
        run.type(b"r")
        # Cleared; a round in flight may add its cell at once.
        run.wait_for(lambda r: _kept(r, 2, 0) and r.cell(2, LAST - 1)[0] == " ", "an empty strip")
        run.wait_for(lambda r: _kept(r, 2, 2) and r.cell(2, LAST - 2)[0] == " ", "two cells since the reset")
        self.assertIn("100% 100%", run.lines()[2])

    def test_p_pauses_after_the_round_in_flight_and_p_again_resumes(self):
        network = start_network(self, ONE_OPERATOR)
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args())
        run.wait_for(round_done(1, 1), "round 1")
        run.type(b"p")
        run.wait_for_text("PAUSED: p resumes")
        # The round in flight ends: every connection so far closed, one a round, and its cell drawn. A
        # round begun just before the key may not be logged or drawn yet, so the screen and the log must
        # agree twice, a second apart.
        def settled(r):
            connections = network.connections(1)
            return (all(any(e.event == "eof" for e in c) for c in connections)
                    and round_shown(r) == len(connections) and _kept(r, 2, len(connections)))

        seen = None
        for _ in range(4):
            run.wait_for(settled, "the round in flight ended and drawn")
            if seen == len(network.connections(1)):
                break
            seen = len(network.connections(1))
            for _ in range(20):
                run._read_some(0.05)
        visits = len(network.connections(1))
        paused_at = round_shown(run)
        for _ in range(60):  # three intervals and more
            run._read_some(0.05)
        self.assertEqual(round_shown(run), paused_at)
        self.assertEqual(len(network.connections(1)), visits, "no visit while paused")
        self.assertEqual(run.cell(2, LAST - visits)[0], " ", "no cell while paused")
        run.type(b"p")
        run.wait_for(lambda r: "PAUSED" not in header(r) and round_shown(r) > paused_at, "the next round")
        self.assertTrue(header(run).endswith("q quit  r reset  p pause  ^L repaint"), header(run))


def ways_out():
    """What ends the view, extra options, the exit status (or those it may be), whether the summary follows."""
    cases = [
        ("q", [], 0, True),
        ("Ctrl+C", [], 0, True),  # typed: the terminal sends SIGINT
        ("--count", ["--count=2"], 0, True),
        (signal.SIGINT, [], 0, True),
        (signal.SIGTERM, [], 0, True),
        (signal.SIGHUP, [], 0, True),
        # Two at once: the second taken (SIGINT comes out first) ends the process
        # at once by that signal, unless the first had ended the watch by then.
        ((signal.SIGTERM, signal.SIGINT), [], (0, -signal.SIGINT, -signal.SIGTERM), None),
        (signal.SIGSEGV, [], -signal.SIGSEGV, False),  # restores, then dies by the signal
        (signal.SIGQUIT, [], -signal.SIGQUIT, False),
    ]
    if sanitized():  # a sanitizer takes the faults itself, to report them
        cases = [case for case in cases if case[0] != signal.SIGSEGV]
    return cases


def end_by(run, way):
    """Ends the view the way named; returns its exit status and what it wrote on stderr."""
    if way in ("q", "Ctrl+C"):
        run.type(b"q" if way == "q" else b"\x03")
    elif isinstance(way, tuple):
        for number in way:
            run.process.send_signal(number)
    elif isinstance(way, signal.Signals):
        run.process.send_signal(way)
    return run.finish()


class LiveWaysOut(unittest.TestCase):
    def test_every_way_out_gives_the_terminal_back_as_it_was(self):
        network = start_network(self, ONE_OPERATOR)
        for way, extra, status, summary in ways_out():
            with self.subTest(way=way):
                run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args(*extra))
                run.wait_for(round_done(1, 1), "round 1")
                self.assertNotEqual(run.stty(), run.modes_before, "the view has the terminal in its own modes")
                ended, err = end_by(run, way)
                self.assertIn(ended, status if isinstance(status, tuple) else (status,))
                self.assertEqual(err, "")
                self.assertEqual(run.stty(), run.modes_before)
                self.assertFalse(run.screen.cursor.hidden, "the cursor is shown again")
                rows = [line for line in run.lines() if line.startswith(network.addr(1) + " ")]
                if summary or (summary is None and ended == 0):
                    self.assertTrue(any(line.startswith("server ") and "longest without (s)" in line
                                        for line in run.lines()), "\n".join(run.lines()))
                    self.assertRegex(rows[-1], r"^\S+ +\d+ +\d+ 100\.0% +\d+ 100\.0% +0\.0 +[\d.]+/[\d.]+/[\d.]+$")

    def test_every_way_out_leaves_the_alternate_screen(self):
        # pyte's terminal type has no alternate screen; xterm's has, and the view draws on it.
        term = "xterm-256color"
        enter, leave = terminal_key("smcup", term), terminal_key("rmcup", term)
        network = start_network(self, ONE_OPERATOR)
        for way, extra, status, _ in ways_out():
            with self.subTest(way=way):
                run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args(*extra), term=term)
                run.wait_for(lambda r: b"operator alice" in r.output, "round 1")
                ended, err = end_by(run, way)
                self.assertIn(ended, status if isinstance(status, tuple) else (status,))
                self.assertEqual(err, "")
                self.assertIn(enter, run.output)
                self.assertGreater(run.output.rfind(leave), run.output.rfind(enter), "the normal screen is back")
                self.assertEqual(run.stty(), run.modes_before)

    def test_a_terminal_that_can_no_longer_be_written_ends_the_watch_with_a_write_error(self):
        network = start_network(self, ONE_OPERATOR)
        # Not its controlling terminal: the hang-up sends no SIGHUP, only writes fail.
        run = LiveRun(self, {"OPSCAN_SERVERS": network.servers(1)}, live_args(), controlling=False)
        run.wait_for(round_done(1, 1), "round 1")
        run.hang_up()
        status, err = run.finish()
        self.assertEqual(status, 3)
        self.assertIn("opscan: write error on the terminal: Input/output error\n", err)


if __name__ == "__main__":
    unittest.main()
