"""--watch: rounds on a fixed schedule against a network that changes, a
line per visit that changed (text or JSON), the summary at the end, the
end by --count or by a signal, and the options it refuses."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import e2e_config
from chat_network import end_process, start_network, start_process
from opscan_runs import RedirectedRun, environment, run_redirected, run_redirected_many

TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
SUMMARY_HEADER = ("server", "rounds", "reached", "with operator", "longest without (s)", "answer_ms min/avg/max")

# Each script ends in a close, so that no visit waits for its time limit.
CLOSE = "  logon\n  join\n  answer\n  close\n"

# Alice is operator on %1 for two visits; from the third, bob instead. The
# others never change: %2 is down, %3 full.
CHANGING = ("server %1\n  channel lobby\n    member alice 0012\n" + CLOSE
            + "from connection 3\n  channel lobby\n    member bob 0002\n" + CLOSE
            + "server %2 down\nserver %3\n  channel lobby full\n" + CLOSE)


def watch_args(*extra):
    return ["--watch=1", "-j", "3"] + list(extra) + ["lobby"]


SUMMARY_ROW = re.compile(r"(\S+) +(\d+) +(\d+) +(\d+\.\d%) +(\d+) +(\d+\.\d%) +(\d+\.\d) +(\S+)$")


def split_output(test_case, out):
    """The change lines, and the summary's header and rows as tuples of
    (server, rounds, reached, %, with operator, %, longest, answer_ms)."""
    lines, _, summary = out.partition("\n\n")
    test_case.assertTrue(summary, "no summary after a blank line:\n%s" % out)
    header, *rows = summary.splitlines()
    test_case.assertEqual(tuple(re.split(r"  +", header)), SUMMARY_HEADER)
    cells = []
    for row in rows:
        match = SUMMARY_ROW.match(row)
        test_case.assertTrue(match, "not a summary row: %r" % row)
        cells.append(match.groups())
    return lines.splitlines(), cells


class WatchText(unittest.TestCase):
    def test_five_rounds_show_round_one_then_exactly_one_change_and_the_summary(self):
        network = start_network(self, CHANGING)
        status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3)},
                                          args=watch_args("--count=5"))
        self.assertEqual((status, err), (0, ""))
        lines, rows = split_output(self, out)
        a1, a2, a3 = network.addr(1), network.addr(2), network.addr(3)
        expected = [a1 + " operator alice", a2 + " unreachable", a3 + " channel_full",
                    a1 + " operator bob (was operator alice)"]
        self.assertEqual([re.sub("^" + TIME + " ", "", line) for line in lines], expected, out)
        self.assertTrue(all(re.match(TIME + " ", line) for line in lines), out)
        self.assertEqual([row[:7] for row in rows], [
            (a1, "5", "5", "100.0%", "5", "100.0%", "0.0"),
            (a2, "5", "0", "0.0%", "0", "0.0%", rows[1][6]),
            (a3, "5", "5", "100.0%", "0", "0.0%", rows[2][6]),
        ])
        for row in rows[1:]:  # from round 1's start to the end: four intervals and the last visit
            self.assertTrue(4.0 <= float(row[6]) < 8.0, row)
        widths = {len(row) for row in out.partition("\n\n")[2].splitlines()[1:]}
        self.assertLessEqual(len(widths), 2, "rows not aligned:\n" + out)  # only the last column varies

    def test_rounds_keep_to_the_grid_from_round_one(self):
        # Each visit takes about a second (the pause before the join): rounds
        # due every 2 s start 2 s apart, not 2 s after the last one ended.
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n" + CLOSE)
        status, _, _ = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1)},
                                      args=["--watch=2", "--count=4", "lobby"])
        self.assertEqual(status, 0)
        accepts = [e.ms for e in network.entries() if e.event == "accept"]
        self.assertEqual(len(accepts), 4)
        self.assertLess(accepts[3] - accepts[0], 6000 + 1500, accepts)  # drifting rounds would take 9000

    def test_a_round_that_runs_late_is_followed_at_once_without_a_burst(self):
        # Each visit takes about 1.6 s, rounds are due every second: the next
        # round starts when the last ends, one at a time.
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n"
                                + "  logon\n  join\n  pause 600\n  answer\n  close\n")
        status, out, _ = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1)},
                                        args=["--watch=1", "--count=3", "lobby"])
        self.assertEqual(status, 0)
        accepts = [e.ms for e in network.entries() if e.event == "accept"]
        gaps = [b - a for a, b in zip(accepts, accepts[1:])]
        self.assertEqual(len(gaps), 2)
        self.assertTrue(all(1500 < gap < 2500 for gap in gaps), gaps)
        self.assertEqual(split_output(self, out)[1][0][1], "3")


class WatchJson(unittest.TestCase):
    def test_rounds_numbered_and_a_change_with_what_it_was(self):
        network = start_network(self, CHANGING)
        status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3)},
                                          args=watch_args("--count=4", "--json"))
        self.assertEqual((status, err), (0, ""))
        objects = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([(o["round"], o["server"], o["result"]) for o in objects], [
            (1, network.addr(1), "operator"), (1, network.addr(2), "unreachable"),
            (1, network.addr(3), "channel_full"), (3, network.addr(1), "operator")])
        self.assertNotIn("previous", objects[0])
        self.assertEqual(objects[3]["user"], "bob")
        self.assertEqual(objects[3]["previous"], {"result": "operator", "user": "alice", "flags": 18})
        self.assertEqual(list(objects[3])[-2:], ["round", "previous"])


class WatchEnd(unittest.TestCase):
    def end_by_signal(self, numbers):
        # %2 never answers: its visit is still running when the signal comes,
        # so it is dropped, and its connection closed with the process; %1,
        # after it in the list, has ended and is written. The summary counts
        # whole rounds only: the cut one counts for neither.
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n" + CLOSE
                                + "server %2 silent\n")
        for number in numbers:
            with self.subTest(signal.Signals(number).name):
                before = len(network.entries())
                run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(2, 1)},
                                    args=["--watch=1", "-j", "2", "-t", "60", "lobby"])
                network.wait_for(lambda entries: any(e.event == "eof" and e.address == network.addr(1)
                                                     for e in entries[before:]), "%1's visit end")
                time.sleep(0.2)  # the visit thread marks its end after the close
                started = time.monotonic()
                run.signal(number)
                status, out, err = run.finish()
                self.assertLess(time.monotonic() - started, 5, "the running visit was waited for")
                self.assertEqual((status, err), (0, ""))
                lines, rows = split_output(self, out)
                self.assertEqual(len(lines), 1, out)
                self.assertTrue(lines[0].endswith(network.addr(1) + " operator alice"), out)
                self.assertEqual([row[:2] for row in rows], [(network.addr(2), "0"), (network.addr(1), "0")])
                network.wait_for(lambda entries: sum(e.event == "eof" for e in entries[before:]) == 2,
                                 "both connections closed")

    def test_ctrl_c_ends_the_watch_with_the_visits_that_ended_and_the_summary(self):
        self.end_by_signal([signal.SIGINT])

    def test_sigterm_and_sighup_end_it_the_same_way(self):
        self.end_by_signal([signal.SIGTERM, signal.SIGHUP])

    def test_a_second_signal_once_the_watch_is_ending_ends_it_at_once_by_that_signal(self):
        # Standard output is a pipe that nobody reads and the test has filled:
        # the watch is stuck writing its first line when the signals come.
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n" + CLOSE)
        reading, writing = os.pipe()
        self.addCleanup(os.close, reading)
        os.set_blocking(writing, False)
        try:
            while True:
                os.write(writing, b"x" * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(writing, True)
        process = start_process(e2e_config.opscan_command + ["--watch=1", "lobby"], stdin=subprocess.DEVNULL,
                                stdout=writing, stderr=subprocess.DEVNULL,
                                env=environment({"OPSCAN_SERVERS": network.servers(1)}), start_new_session=True)
        os.close(writing)
        self.addCleanup(end_process, process)
        network.wait_for(lambda entries: any(e.event == "eof" for e in entries), "the visit's end")
        time.sleep(0.3)
        process.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the first signal ended the watch while its output was stuck")
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=e2e_config.STOP_SECONDS), -signal.SIGINT)

    def test_without_a_time_limit_a_server_gets_ten_seconds(self):
        network = start_network(self, "server %1 silent\n")
        status, out, _ = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1)},
                                        args=["--watch=1", "--count=1", "--json", "lobby"])
        self.assertEqual(status, 0)
        visit = json.loads(out)
        self.assertEqual(visit["result"], "timeout")
        self.assertGreaterEqual(visit["elapsed_ms"], 10000)
        self.assertLess(visit["elapsed_ms"], 10000 + 1000 + 2000)


class WatchFile(unittest.TestCase):
    """-o in a text or JSON watch: the file is one stream, each line in it as
    soon as it is written, as on standard output."""

    def start(self, network, *extra):
        folder = tempfile.mkdtemp(prefix="e2e-watch-file-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "watch.out")
        with open(path, "w") as f:
            f.write("the old file\n")
        run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3)}, args=watch_args("-o", path, *extra))
        return folder, path, run

    def test_round_one_is_in_the_file_while_the_watch_runs_and_stays_after_a_kill(self):
        network = start_network(self, CHANGING)
        a1 = network.addr(1)
        for form, first in (([], " %s operator alice" % a1), (["--json"], '{"server":"%s",' % a1)):
            with self.subTest(form=form):
                folder, path, run = self.start(network, *form)
                deadline = time.monotonic() + e2e_config.PROCESS_SECONDS
                while len(read_lines(path)) < 3 or read_lines(path)[0] == "the old file":
                    self.assertLess(time.monotonic(), deadline, "round 1 never reached the file")
                    time.sleep(0.05)
                run.process.kill()
                self.assertEqual((-signal.SIGKILL, "", ""), run.finish())
                with open(path) as f:
                    text = f.read()
                self.assertTrue(text.endswith("\n"), "whole lines only: %r" % text)
                self.assertIn(first, text.splitlines()[0])
                self.assertEqual(["watch.out"], os.listdir(folder), "no temporary file left")

    def test_a_watch_that_ends_leaves_every_line_and_the_summary(self):
        network = start_network(self, CHANGING)
        _, path, run = self.start(network, "--count=3")
        self.assertEqual((0, "", ""), run.finish())
        with open(path) as f:
            lines, rows = split_output(self, f.read())
        self.assertEqual(4, len(lines), lines)  # round 1, and alice's place taken by bob in round 3
        self.assertEqual(["3"] * 3, [row[1] for row in rows])


def read_lines(path):
    with open(path) as f:
        return f.read().splitlines()


class WatchRefusals(unittest.TestCase):
    def test_bad_values_and_count_alone_are_usage_errors(self):
        cases = [
            (["--count=3", "lobby"], "--count needs --watch"),
            (["--watch=0.5", "lobby"], "--watch: not a number of seconds from 1 to 86400"),
            (["--watch=86400.001", "lobby"], "--watch: not a number of seconds from 1 to 86400"),
            (["--watch=1", "--count=0", "lobby"], "--count: not a count of rounds from 1 to 1000000000"),
            (["--watch=1", "--count=1000000001", "lobby"], "--count: not a count of rounds"),
            (["--watch=1", "--format=prometheus", "lobby"], "--watch with --format=prometheus needs -o FILE"),
            # The live view draws on a terminal: here standard output is a file.
            (["--live", "lobby"], "--live needs a terminal on standard output"),
            (["--live", "--json", "lobby"], "--live draws on the terminal: it goes with no --json, --format or -o"),
            (["--live", "-o", os.devnull, "lobby"], "--live draws on the terminal: it goes with no --json, --format"),
        ]
        results = run_redirected_many(self, [({}, b"", args) for args, _ in cases])
        for (args, reason), (status, out, err) in zip(cases, results):
            with self.subTest(args):
                self.assertEqual((status, out), (2, ""))
                self.assertIn("opscan: " + reason, err)
                self.assertTrue(err.endswith("Try 'opscan --help'.\n"), err)

    def test_a_watched_check_is_unknown_since_its_scheduler_repeats_it(self):
        status, out, err = run_redirected(self, {}, args=["--watch=60", "--format=nagios", "lobby"])
        reason = "--watch does not go with --format=nagios: the scheduler repeats the check"
        self.assertEqual((status, out), (3, "OPSCAN UNKNOWN - %s\n" % reason))
        self.assertEqual(err, "opscan: %s\nTry 'opscan --help'.\n" % reason)


if __name__ == "__main__":
    unittest.main()
