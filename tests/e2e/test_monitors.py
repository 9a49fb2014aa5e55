"""--format=nagios, --format=prometheus and -o: the check plugin's statuses,
exit codes and refusals, the metrics on standard output, and an output
file that is replaced whole, or left as it was."""

import os
import tempfile
import time
import unittest

import dialogue as d
from chat_network import start_network
from e2e_config import servers_max
from opscan_runs import RedirectedRun, run_redirected, run_redirected_many
from plugin_grammar import check_first_line
from scenarios import EVERY_OUTCOME, MONITORED, every_outcome_visits

NOT_READ = b"from-stdin\n"  # a scheduler gives no standard input; it must never be the channel


def folder(test_case):
    made = tempfile.TemporaryDirectory(prefix="e2e-monitors-")
    test_case.addCleanup(made.cleanup)
    return made.name


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


class CheckPlugin(unittest.TestCase):
    def test_statuses_exit_codes_and_the_long_text(self):
        network = start_network(self, MONITORED)
        a = network.addr
        # servers, extra options, exit status, the first line up to " | ", perfdata without the time
        cases = [
            ((1, 2), [], 0, "OPSCAN OK - 2 of 2 servers see an operator in lobby",
             "with_operator=2;;;0;2 without_operator=0;0;1;0;2"),
            ((1, 3, 4), [], 1, "OPSCAN WARNING - 1 of 3 servers see an operator in lobby",
             "with_operator=1;;;0;3 without_operator=2;0;2;0;3 unreachable=1;;;0;3 channel_full=1;;;0;3"),
            ((3, 4), [], 2, "OPSCAN CRITICAL - 0 of 2 servers see an operator in lobby",
             "with_operator=0;;;0;2 without_operator=2;0;1;0;2 unreachable=1;;;0;2 channel_full=1;;;0;2"),
            ((1, 3, 4), ["-w", "2", "--critical=@3:"], 0, "OPSCAN OK - 1 of 3 servers see an operator in lobby",
             "with_operator=1;;;0;3 without_operator=2;2;@3:;0;3 unreachable=1;;;0;3 channel_full=1;;;0;3"),
            ((1, 3, 4), ["--warning=~:1", "-c", "3"], 1, "OPSCAN WARNING - 1 of 3 servers see an operator in lobby",
             "with_operator=1;;;0;3 without_operator=2;~:1;3;0;3 unreachable=1;;;0;3 channel_full=1;;;0;3"),
        ]
        runs = [({}, NOT_READ, ["--format=nagios", "-j", "4", "-s", network.servers(*numbers)] + extra + ["lobby"])
                for numbers, extra, _, _, _ in cases]
        for (numbers, extra, code, first, perf), (status, out, err) in zip(cases, run_redirected_many(self, runs)):
            with self.subTest(numbers=numbers, extra=extra):
                self.assertEqual((code, ""), (status, err))
                lines = out.split("\n")
                self.assertEqual("", lines[-1])
                check_first_line(self, lines[0])
                head, perfdata = lines[0].split(" | ")
                self.assertEqual(first, head)
                self.assertRegex(perfdata, r"\A%s time=[0-9]+\.[0-9]{3}s;;;0;10\Z" % perf.replace("|", "\\|")
                                 .replace("@", "\\@").replace("~", "\\~"))
                self.assertEqual(len(numbers), len(lines) - 2)
        status, out, err = run_redirected(self, {}, NOT_READ,
                                          ["--format=nagios", "-s", network.servers(1, 2, 3, 4), "lobby"])
        self.assertEqual(out.split("\n")[1:], ["%s: operator alice" % a(1), "%s: operator d\\x7cve" % a(2),
                                               "%s: unreachable" % a(3), "%s: channel_full" % a(4), ""])

    def test_a_silent_server_is_given_up_after_ten_seconds_unless_a_limit_is_set(self):
        network = start_network(self, MONITORED)
        started = time.monotonic()
        default = RedirectedRun(self, {}, NOT_READ, ["--format=nagios", "-s", network.addr(5), "lobby"])
        status, out, err = RedirectedRun(self, {"OPSCAN_TIMEOUT": "1"}, NOT_READ,
                                         ["--format=nagios", "-s", network.addr(5), "lobby"]).finish()
        self.assertEqual((2, "", "%s: timeout\n" % network.addr(5)), (status, err, out.split("\n", 1)[1]))
        self.assertLess(time.monotonic() - started, 9)
        status, out, err = default.finish()
        self.assertEqual((2, ""), (status, err))
        self.assertGreaterEqual(time.monotonic() - started, 10)
        self.assertIn(" timeout=1;;;0;1 ", out)

    def test_refusals_are_unknown_with_the_message_on_stderr(self):
        network = start_network(self, "server %1\n")
        s = ["-s", network.addr(1)]
        # arguments, the message on stderr; each refused in the text format with status 2 as well
        cases = [
            (["-w", "5:1", "lobby"], "opscan: --warning: not a range (N, N:, ~:N, N:M or @N:M)\nTry 'opscan --help'.\n"),
            (["-c", "x", "lobby"], "opscan: --critical: not a range (N, N:, ~:N, N:M or @N:M)\nTry 'opscan --help'.\n"),
            ([], "opscan: --format=nagios needs the channel as the operand\nTry 'opscan --help'.\n"),
            (["--bogus", "lobby"], "opscan: unknown option '--bogus'\nTry 'opscan --help'.\n"),
            (["-j", "0", "lobby"], "opscan: --parallel: not a count of visits from 1 to %d\nTry 'opscan --help'.\n" % servers_max()),
            (["-s", "127.0.0.1", "lobby"], "opscan: --servers given more than once: give one list, its entries "
                                          "separated by commas or blanks\nTry 'opscan --help'.\n"),
        ]
        runs = []
        for args, _ in cases:
            runs.append(({}, NOT_READ, args[:-1] + ["--format=nagios"] + s + args[-1:]))  # the format after the fault
        runs.append(({"OPSCAN_PARALLEL": "x"}, NOT_READ, ["--format=nagios"] + s + ["lobby"]))
        runs.append(({}, NOT_READ, ["--format=json", "-w", "1"] + s + ["lobby"]))
        runs.append(({}, NOT_READ, ["--format=xml"] + s + ["lobby"]))
        runs.append(({}, NOT_READ, ["--format=prometheus"] + s))
        results = run_redirected_many(self, runs)
        for (args, message), (status, out, err) in zip(cases, results):
            with self.subTest(args):
                self.assertEqual((3, message), (status, err))
                self.assertEqual("OPSCAN UNKNOWN - %s\n" % message.split("\n")[0][len("opscan: "):], out)
                check_first_line(self, out[:-1])
        self.assertEqual((3, "opscan: OPSCAN_PARALLEL: not a count of visits from 1 to %d\n" % servers_max()), results[-4][:3:2])
        self.assertEqual((2, "", "opscan: --warning and --critical go with --format=nagios only\n"
                                 "Try 'opscan --help'.\n"), results[-3])
        self.assertEqual((2, "", "opscan: --format: not one of text, json, nagios, prometheus\n"
                                 "Try 'opscan --help'.\n"), results[-2])
        self.assertEqual((2, "", "opscan: --format=prometheus needs the channel as the operand\n"
                                 "Try 'opscan --help'.\n"), results[-1])
        self.assertEqual([], network.entries())  # nothing was scanned


class Metrics(unittest.TestCase):
    def test_metrics_on_standard_output_and_nothing_else(self):
        network = start_network(self, MONITORED)
        before = time.time()
        status, out, err = run_redirected(self, {}, NOT_READ,
                                          ["--format=prometheus", "-s", network.servers(1, 3), "lobby"])
        after = time.time()
        self.assertEqual((0, ""), (status, err))
        # The scan's end, to the millisecond: its start (the end less the duration) and its end
        # fall within the run, to the last digit of each.
        scan_wide = dict((line.split("{")[0], float(line.split(" ")[-1])) for line in out.split("\n")
                         if line.startswith("opscan_scan_"))
        ended, lasted = scan_wide["opscan_scan_timestamp_seconds"], scan_wide["opscan_scan_duration_seconds"]
        self.assertLessEqual(before - 0.002, ended - lasted)
        self.assertLessEqual(ended, after)
        self.assertTrue(out.startswith("# HELP opscan_up "), out)
        self.assertIn('\nopscan_up{server="%s",channel="lobby"} 1\n' % network.addr(1), out)
        self.assertIn('\nopscan_up{server="%s",channel="lobby"} 0\n' % network.addr(3), out)
        self.assertIn('\nopscan_operator_info{server="%s",channel="lobby",user="alice"} 1\n' % network.addr(1), out)
        self.assertIn('\nopscan_result{server="%s",channel="lobby",result="unreachable"} 1\n' % network.addr(3), out)
        for line in out.split("\n")[:-1]:
            self.assertRegex(line, r'\A(# (HELP|TYPE) opscan_[a-z_]+ .+|opscan_[a-z_]+\{[^\n]*\} [0-9.]+)\Z')


class OutputFile(unittest.TestCase):
    def test_each_format_replaces_the_file_with_what_standard_output_would_hold(self):
        network = start_network(self, EVERY_OUTCOME)
        where = folder(self)
        servers = network.servers(*range(1, 10))
        formats = [["-n"], ["--json"], ["--format=json"], ["--format=nagios"], ["--format=prometheus"]]
        runs = []
        for n, args in enumerate(formats):
            path = os.path.join(where, "out%d" % n)
            with open(path, "w") as f:
                f.write("old\n")
            runs.append(({}, b"", args + ["-j", "9", "-s", servers, "-o", path, "lobby"]))
            runs.append(({}, b"", args + ["-j", "9", "-s", servers, "lobby"]))
        results = run_redirected_many(self, runs, at_once=10)
        for n, args in enumerate(formats):
            with self.subTest(args):
                (status, out, err), (plain_status, plain, _) = results[2 * n:2 * n + 2]
                self.assertEqual((plain_status, "", ""), (status, out, err))
                written = read(os.path.join(where, "out%d" % n))
                if args == ["-n"]:
                    self.assertEqual(d.BANNER + d.BETWEEN_SERVERS.join(every_outcome_visits(network)), written)
                    self.assertEqual(plain, written)
                else:
                    self.assertEqual(plain.split("\n")[0].split(" time=")[0].split('"elapsed_ms"')[0],
                                     written.split("\n")[0].split(" time=")[0].split('"elapsed_ms"')[0])
                    self.assertEqual(plain.count("\n"), written.count("\n"))
        self.assertEqual(sorted("out%d" % n for n in range(len(formats))), sorted(os.listdir(where)))

    def test_a_file_that_cannot_be_written_is_refused_before_the_scan_or_kept_as_it_was(self):
        network = start_network(self, MONITORED)
        where = folder(self)
        missing = os.path.join(where, "no-such-folder", "out")
        status, out, err = run_redirected(self, {}, b"", ["--format=prometheus", "-s", network.addr(1), "-o",
                                                          missing, "lobby"])
        self.assertEqual((2, ""), (status, out))
        self.assertTrue(err.startswith("opscan: --output: cannot write %s: " % missing), err)
        status, out, err = run_redirected(self, {}, b"", ["--format=nagios", "-s", network.addr(1), "-o", missing,
                                                          "lobby"])
        self.assertEqual(3, status)
        self.assertTrue(out.startswith("OPSCAN UNKNOWN - --output: cannot write "), out)
        self.assertEqual([], network.entries())
        # A folder in FILE's place: the temporary file is written, the rename fails.
        taken = os.path.join(where, "taken")
        os.mkdir(taken)
        with open(os.path.join(taken, "inside"), "w") as f:
            f.write("kept\n")
        status, out, err = run_redirected(self, {}, b"", ["--format=prometheus", "-s", network.addr(3), "-o", taken,
                                                          "lobby"])
        self.assertEqual((3, ""), (status, out))
        self.assertTrue(err.startswith("opscan: --output: write error on %s: " % taken), err)
        self.assertEqual(["inside"], os.listdir(taken))
        self.assertEqual(["taken"], os.listdir(where))  # no temporary file left

    def test_the_log_and_the_servers_file_are_never_the_output(self):
        network = start_network(self, MONITORED)
        where = folder(self)
        log = os.path.join(where, "run.log")
        servers = os.path.join(where, "servers.txt")
        with open(log, "w") as f:
            f.write("earlier run\n")
        with open(servers, "w") as f:
            f.write(network.addr(1) + "\n")
        cases = [  # the same file under its own name, and under another (a hard link)
            (["-l", log, "-s", network.addr(1)], log, "the log"),
            (["-S", servers], servers, "the servers file"),
            (["-S", servers], os.path.join(where, "also.txt"), "the servers file"),
        ]
        os.link(servers, os.path.join(where, "also.txt"))
        for args, output, what in cases:
            for form, refused in ((["--format=prometheus"], 2), (["--format=nagios"], 3)):
                with self.subTest(args=args, output=output, form=form):
                    status, out, err = run_redirected(self, {}, b"", form + args + ["-o", output, "lobby"])
                    self.assertEqual(refused, status, err)
                    self.assertIn("opscan: --output: %s is %s\n" % (output, what), err)
        self.assertEqual("earlier run\n", read(log))
        self.assertEqual(network.addr(1) + "\n", read(servers))
        self.assertEqual([], network.entries())

    def test_a_long_name_is_replaced_and_one_too_long_is_refused(self):
        network = start_network(self, MONITORED)
        where = folder(self)
        long_name = os.path.join(where, "n" * 250)
        with open(long_name, "w") as f:
            f.write("old\n")
        status, out, err = run_redirected(self, {}, b"", ["--format=prometheus", "-s", network.addr(1), "-o",
                                                          long_name, "lobby"])
        self.assertEqual((0, ""), (status, err))
        self.assertIn("opscan_operator_present{", read(long_name))
        too_long = os.path.join(where, "n" * 256)
        status, out, err = run_redirected(self, {}, b"", ["--format=prometheus", "-s", network.addr(1), "-o",
                                                          too_long, "lobby"])
        self.assertEqual((2, "opscan: --output: cannot write %s: File name too long\n" % too_long), (status, err))
        self.assertEqual(["n" * 250], os.listdir(where))


if __name__ == "__main__":
    unittest.main()
