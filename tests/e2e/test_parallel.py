"""--parallel (-j) and OPSCAN_PARALLEL: visits that overlap give the same
output as a scan in turn, byte for byte, in list order; no more visits are
open at once than asked for; a signal keeps the blocks written so far whole;
the log's lines carry their server and stay whole. No terminal: output
redirected."""

import json
import os
import re
import select
import signal
import tempfile
import time
import unittest

import dialogue as d
import e2e_config
import scenarios
from chat_network import start_network
from loopback_ports import free_port
from opscan_runs import RedirectedRun, checks_dynamic_types, run_redirected, run_redirected_many, sanitized, with_limits
from transcript import received

JOIN_PAUSE_MS = 1000.0
ANSWER_STEP_MS = 50  # server n answers (9 - n) steps after the join: the last first
ALL = tuple(range(1, 10))
# chatnet notes a close when its reading thread wakes, which can come a little
# after the next visit's accept: so much is taken off the end of each connection.
CLOSE_SEEN_LATE_MS = 50.0

REVERSE_ANSWERS = "".join(
    "server %%%d\n  channel lobby\n    member op%d 0012\n  logon\n  join\n  pause %d\n  answer\n  hold\n" %
    (n, n, (9 - n) * ANSWER_STEP_MS) for n in ALL)

OPERATORS_AT_ONCE = "".join("server %%%d\n  channel lobby\n    member op%d 0012\n" % (n, n) for n in ALL)

# Outcomes EVERY_OUTCOME lacks: a time limit, an unhandled event, an operator
# who comes late (so later visits end first).
MORE_OUTCOMES = """
server %1 silent
server %2
  logon
  join
  send "1020 x y 0000\\r\\n"
server %3
  channel lobby
    member late 0012
  logon
  join
  pause 300
  answer
  hold
"""

# One operator before a silent server, and more after it.
SILENT_FOURTH = "".join("server %%%d\n  channel lobby\n    member op%d 0012\n" % (n, n) for n in (1, 2, 3)) + \
    "server %4 silent\n" + "".join("server %%%d\n  channel lobby\n    member op%d 0012\n" % (n, n)
                                    for n in range(5, 10))

SILENT_FIRST = "server %1 silent\n" + "".join("server %%%d\n  channel lobby\n    member op%d 0012\n" % (n, n)
                                              for n in (2, 3, 4))

# Many log lines from every visit at once: each over-long line is one.
LONG_LINES = 200
_FLOOD = '  flood %d "%s\\r\\n"\n' % (LONG_LINES, "x" * 2100)
_ENDINGS = {1: "answer", 2: "answer", 3: "close", 5: "answer", 6: 'send "1020 x y 0000\\r\\n"', 7: "answer",
            8: "answer"}
_CHANNELS = {1: "channel lobby\n    member op1 0012", 2: "channel lobby full", 3: "channel lobby",
             5: "channel help", 7: "channel lobby restricted", 8: "channel lobby error"}
LOGGED_FLOODS = "".join(
    "server %%%d\n  %s\n  logon\n  join\n%s  %s\n" % (n, _CHANNELS.get(n, "channel lobby"), _FLOOD, ending)
    for n, ending in sorted(_ENDINGS.items())) + "server %4\n  logon\n  reset\nserver %9 silent\n"


TIMINGS = ("elapsed_ms", "time", "connect_ms", "answer_ms")


def json_without_elapsed(test_case, out):
    """Each line's fields in order, the timings left out."""
    test_case.assertTrue(out.endswith("\n"), out[-80:])
    return [[pair for pair in json.loads(line, object_pairs_hook=list) if pair[0] not in TIMINGS]
            for line in out[:-1].split("\n")]


def most_open_at_once(connections):
    """The most connections open at one moment, each open from its accept
    until a little before chatnet saw it close."""
    changes = []
    for connection in connections:
        times = {e.event: e.ms for e in connection}
        changes += [(times["accept"], 1), (max(times["accept"], times["eof"] - CLOSE_SEEN_LATE_MS), -1)]
    most = now = 0
    for _, change in sorted(changes, key=lambda c: (c[0], c[1])):
        now += change
        most = max(most, now)
    return most


# Runs of the FIFO case: a lost log showed in about half of all runs.
FIFO_RUNS = 5


def read_to_first_end(reader):
    """What a FIFO's reader gets until its first end of file, as `cat` would.
    The FIFO reads as readable once a writer has come, and then, with nothing
    to read, once every writer has gone, also when a new one has come by the
    time of the read."""
    read = b""
    deadline = time.monotonic() + e2e_config.PROCESS_SECONDS
    while time.monotonic() < deadline:
        if not select.select([reader], [], [], 0.05)[0]:
            continue
        try:
            chunk = os.read(reader, 65536)
        except BlockingIOError:
            chunk = b""
        if not chunk:
            break
        read += chunk
    return read


def log_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


class ParallelVisits(unittest.TestCase):
    def test_answers_in_reverse_order_give_the_sequential_output(self):
        network = start_network(self, REVERSE_ANSWERS)
        settings = {"OPSCAN_SERVERS": network.servers(*ALL)}
        status, out, err = run_redirected(self, settings, b"lobby\n", ["-j", "9"])
        self.assertEqual((status, err), (0, ""))
        parallel = [network.connections(n)[0] for n in ALL]  # before the scan in turn connects
        self.assertEqual(run_redirected(self, settings, b"lobby\n"), (0, out, ""))
        self.assertEqual(out, d.scan([d.ops("op%d" % n, network.addr(n)) for n in ALL]))
        answered = []
        for n, connection in zip(ALL, parallel):
            with self.subTest(server=n):
                (logon_ms, logon), (join_ms, join) = received(connection)
                self.assertEqual((logon, join), (b"\x03\x04Guest\r\nMaple\r\n", b"/join lobby\r\n"))
                self.assertGreaterEqual(join_ms - logon_ms, JOIN_PAUSE_MS)
                answered.append(next(e.ms for e in connection if e.event == "sent"))
        self.assertEqual(answered, sorted(answered, reverse=True), "the servers did not answer last first")

    def test_every_outcome_in_text_and_json_as_in_turn(self):
        network = start_network(self, scenarios.EVERY_OUTCOME)
        more = start_network(self, MORE_OUTCOMES)
        entries = [more.addr(1)] + [network.addr(n) for n in ALL] + ["no-such-host.invalid", more.addr(2),
                                                                        more.addr(3)]
        settings = {"OPSCAN_SERVERS": ",".join(entries), "OPSCAN_TIMEOUT": "0.5"}
        runs = run_redirected_many(self, [
            (settings, b"lobby\n", ()),
            (settings, b"lobby\n", ("-j", "4")),
            (settings, b"lobby\n", ("--json",)),
            (dict(settings, OPSCAN_PARALLEL=str(len(entries))), b"lobby\n", ("--json",))])
        for status, _, err in runs:
            self.assertEqual((status, err), (0, ""))
        (_, text_in_turn, _), (_, text, _), (_, json_in_turn, _), (_, json_lines, _) = runs
        self.assertEqual(text_in_turn.count("Connecting..."), len(entries))
        self.assertIn("Timed out\n", text_in_turn)
        self.assertEqual(text, text_in_turn)
        objects = json_without_elapsed(self, json_lines)
        self.assertEqual(len(objects), len(entries))
        self.assertEqual(objects, json_without_elapsed(self, json_in_turn))

    def test_no_more_visits_open_at_once_than_asked(self):
        # The most servers a list takes, each address listed several times, all at once.
        for at_once, count in ((3, 9), (64, 64)):
            with self.subTest(at_once=at_once, servers=count):
                network = start_network(self, OPERATORS_AT_ONCE)
                numbers = [n % 9 + 1 for n in range(count)]
                status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(*numbers)}, b"lobby\n",
                                                  ["-j", str(at_once)])
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, d.scan([d.ops("op%d" % n, network.addr(n)) for n in numbers]))
                network.wait_for(lambda entries: sum(e.event == "eof" for e in entries) == count, "every visit closed")
                connections = [c for n in ALL for c in network.connections(n)]
                self.assertEqual(len(connections), count)
                self.assertEqual(most_open_at_once(connections), at_once)

    def test_a_signal_keeps_whole_blocks_and_writes_the_visits_after_a_silent_server(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                network = start_network(self, SILENT_FOURTH)
                run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(*ALL)}, b"lobby\n", ["-j", "9"])
                a = network.addr
                # In list order, the visits before the silent one are out at once.
                before = d.BANNER + d.CHANNEL_PROMPT + "...".join(d.ops("op%d" % n, a(n)) for n in (1, 2, 3))

                def ready(entries):
                    joined = any(e.address == a(4) and e.data.startswith(b"/join") for e in entries)
                    closed = {e.address for e in entries if e.event == "eof"}
                    return joined and closed == {a(n) for n in ALL if n != 4}
                network.wait_for(ready, "the join at the silent server and every other visit closed")
                deadline = time.monotonic() + e2e_config.READY_SECONDS
                while run.stdout() != before and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertEqual(run.stdout(), before)
                run.signal(number)
                status, out, _ = run.finish()
                self.assertEqual(status, -number)
                self.assertEqual(out, before + "".join("..." + d.ops("op%d" % n, a(n)) for n in range(5, 10)))
                network.wait_for(lambda entries: {e.connection for e in entries if e.event in ("eof", "failed")} ==
                                 {e.connection for e in entries if e.event == "accept"},
                                 "every connection closed", seconds=e2e_config.STOP_SECONDS)

    def test_a_signal_writes_every_visit_that_ended_in_both_formats(self):
        # The first server is silent; the others are done a second in. In
        # turn, nothing has ended; JSON then still names the visit cut short.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for args in ((), ("-j", "4"), ("--json",), ("--json", "-j", "4")):
                with self.subTest(signal.Signals(number).name, args=args):
                    network = start_network(self, SILENT_FIRST)
                    a = network.addr
                    parallel = "-j" in args
                    run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3, 4)}, b"lobby\n", args)
                    done = (2, 3, 4) if parallel else ()

                    def ready(entries):
                        joined = any(e.address == a(1) and e.data.startswith(b"/join") for e in entries)
                        return joined and {e.address for e in entries if e.event == "eof"} == {a(n) for n in done}
                    network.wait_for(ready, "the join at the silent server and the other visits closed")
                    run.signal(number)
                    status, out, err = run.finish()
                    self.assertEqual((status, err), (-number, ""))
                    if "--json" not in args:
                        self.assertEqual(out, d.BANNER + d.CHANNEL_PROMPT +
                                         "".join("..." + d.ops("op%d" % n, a(n)) for n in done))
                        continue
                    common = [("server", a(1)), ("address", a(1)), ("port", 6112), ("channel", "lobby")]
                    expected = [common + [("result", "interrupted")]]
                    expected += [[("server", a(n)), ("address", a(n)), ("port", 6112), ("channel", "lobby"),
                                  ("result", "operator"), ("user", "op%d" % n), ("flags", 18)] for n in done]
                    self.assertEqual(json_without_elapsed(self, out), expected)

    def test_under_a_low_descriptor_limit_the_results_are_those_of_a_scan_without_it(self):
        if checks_dynamic_types():
            self.skipTest("the sanitizer's type checks need descriptors beyond the limit")
        # The log is open once for the whole scan, whatever the number of visits.
        network = start_network(self, OPERATORS_AT_ONCE)
        numbers = [n % 9 + 1 for n in range(16)]  # more than the limit leaves after the visits' own sockets
        expected = d.scan([d.ops("op%d" % n, network.addr(n)) for n in numbers])
        for at_once in ("4", "8"):
            with self.subTest(at_once=at_once):
                log = tempfile.NamedTemporaryFile(prefix="e2e-parallel-", suffix=".log")
                self.addCleanup(log.close)
                settings = {"OPSCAN_SERVERS": network.servers(*numbers), "OPSCAN_LOG": log.name}
                status, out, err = run_redirected(self, settings, b"lobby\n", ["-j", at_once],
                                                  wrapper=with_limits("-n 16"))
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, expected)
                lines = log_lines(log.name).split("\r\n")
                self.assertEqual(sorted(lines[:-1]), sorted("[%s] Attempting to connect..." % network.addr(n)
                                                            for n in numbers))

    def test_visit_threads_that_cannot_start_leave_the_results_and_their_order(self):
        if sanitized():
            self.skipTest("a sanitizer's reserved address space exceeds the limit")
        network = start_network(self, OPERATORS_AT_ONCE)
        settings = {"OPSCAN_SERVERS": network.servers(*ALL)}
        expected = json_without_elapsed(self, run_redirected(self, settings, b"", ["--json", "lobby"])[1])
        # Each thread's stack takes 64 MiB of the address space: some fit, or none.
        # Where one loop's thread runs all eight (Linux), it fits or, with none,
        # the visits run in turn as they would on no thread.
        some = (None,) if not e2e_config.build_is_win32() else range(1, 8)
        for limit, started in (("300000", some), ("90000", (0,))):
            with self.subTest(address_space_kib=limit):
                status, out, err = run_redirected(self, settings, b"", ["--json", "-j", "8", "lobby"],
                                                  wrapper=with_limits("-s 65536", "-v " + limit))
                self.assertEqual(status, 0, err)
                match = re.fullmatch(r"opscan: could start only (\d) of 8 visit threads\n", err)
                self.assertIn(int(match.group(1)) if match else None, started, err)
                self.assertEqual(json_without_elapsed(self, out), expected)

    def test_log_lines_carry_their_server_and_stay_whole(self):
        network = start_network(self, LOGGED_FLOODS)
        entries = ["%s:%d" % (network.addr(1), free_port())] + [network.addr(n) for n in ALL] + \
            ["no-such-host.invalid"]
        folder = self.folder()
        in_turn_log, log = folder + "/in-turn.log", folder + "/parallel.log"
        settings = {"OPSCAN_SERVERS": " ".join(entries), "OPSCAN_TIMEOUT": "0.5"}
        (seq_status, seq_out, _), (status, out, err) = run_redirected_many(self, [
            (dict(settings, OPSCAN_LOG=in_turn_log), b"lobby\n", ()),
            (settings, b"lobby\n", ("-j", "11", "--log", log))])
        self.assertEqual((seq_status, status, err), (0, 0, ""))
        self.assertEqual(out, seq_out)
        text = log_lines(log)
        self.assertTrue(text.endswith("\r\n"), text[-80:])
        by_server = {entry: [] for entry in entries}
        for line in text[:-2].split("\r\n"):
            entry, _, rest = line[1:].partition("] ")
            self.assertTrue(line.startswith("[") and entry in by_server, "a line that is not whole: %r" % line)
            by_server[entry].append(rest + "\r\n")
        for entry in entries:
            self.assertTrue(by_server[entry], "no line from %s" % entry)
        self.assertGreaterEqual(len(by_server[network.addr(1)]), LONG_LINES)
        self.assertEqual("".join("".join(by_server[entry]) for entry in entries), log_lines(in_turn_log))

    def test_a_fifo_log_reader_that_stops_at_its_first_end_of_file_gets_every_visit(self):
        # The log must stay open from the first visit's open to the last
        # visit's close: a gap between them is an end of file to the reader.
        network = start_network(self, OPERATORS_AT_ONCE)
        settings = {"OPSCAN_SERVERS": network.servers(*ALL), "OPSCAN_LOG": self.folder() + "/log.fifo"}
        os.mkfifo(settings["OPSCAN_LOG"])
        for run_number in range(FIFO_RUNS):
            with self.subTest(run=run_number):
                reader = os.open(settings["OPSCAN_LOG"], os.O_RDONLY | os.O_NONBLOCK)
                try:
                    run = RedirectedRun(self, settings, b"lobby\n", ["-j", "9"])
                    read = read_to_first_end(reader).decode("latin-1")
                finally:
                    os.close(reader)
                status, out, err = run.finish()
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, d.scan([d.ops("op%d" % n, network.addr(n)) for n in ALL]))
                for n in ALL:
                    self.assertIn("[%s] Attempting to connect...\r\n" % network.addr(n), read)

    def folder(self):
        folder = tempfile.TemporaryDirectory(prefix="e2e-parallel-")
        self.addCleanup(folder.cleanup)
        return folder.name


if __name__ == "__main__":
    unittest.main()
