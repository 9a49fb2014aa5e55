"""Edges of the process's surroundings: a signal that ends the scan, a log
that is a FIFO or a full device, a closed standard output, names made to
drive the terminal. No terminal: output redirected."""

import errno
import os
import select
import signal
import tempfile
import time
import unittest

import dialogue as d
import e2e_config
from chat_network import end_process, start_network, start_process
from opscan_runs import RedirectedRun, environment, run_redirected, sanitized, with_limits

ATTEMPT = b"Attempting to connect...\r\n"
# The C1 control CSI as a raw byte and as UTF-8, and a right-to-left override,
# written with the scenario's \xNN escapes: the console must show that same text.
DRIVING_NAMES = (r"c\x9b1m", r"c\xc2\x9b1m", r"re\xe2\x80\xaev")

TWO_OPERATORS = """
server %1
  channel lobby
    member alice 0012
server %2
  channel lobby
    member bob 0002
"""

TWO_OPERATORS_THEN_SILENT = TWO_OPERATORS + """server %3 silent
server %4
"""


def joined(network, number):
    """A transcript predicate: the server numbered `number` has received the join."""
    return lambda entries: any(e.address == network.addr(number) and e.event == "recv" and
                               e.data.startswith(b"/join") for e in entries)


class OutputRun(RedirectedRun):
    """A redirected run with the channel lobby on standard input and standard
    output going to the file at stdout_path, or closed when that is None."""

    def __init__(self, test_case, settings, stdout_path, args=()):
        self._folder = tempfile.TemporaryDirectory(prefix="e2e-opscan-")
        test_case.addCleanup(self._folder.cleanup)
        self.stderr_path = os.path.join(self._folder.name, "stderr")
        stdin_path = os.path.join(self._folder.name, "stdin")
        with open(stdin_path, "wb") as f:
            f.write(b"lobby\n")
        command = e2e_config.opscan_command + list(args)
        if stdout_path is None:
            command = ["sh", "-c", 'exec "$0" "$@" >&-'] + command
            stdout_path = os.devnull
        with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout, \
                open(self.stderr_path, "wb") as stderr:
            self.process = start_process(command, stdin=stdin, stdout=stdout, stderr=stderr,
                                         env=environment(settings), start_new_session=True)
        test_case.addCleanup(end_process, self.process)

    def finish(self, seconds=e2e_config.PROCESS_SECONDS):
        """Waits for the exit; returns (status, stderr text)."""
        self._wait(seconds, self.stderr)
        return self.process.returncode, self.stderr()


class Edges(unittest.TestCase):
    def folder(self):
        folder = tempfile.TemporaryDirectory(prefix="e2e-edges-")
        self.addCleanup(folder.cleanup)
        return folder.name

    def test_a_signal_during_a_silent_server_keeps_the_log_of_the_earlier_visits(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(number).name):
                network = start_network(self, TWO_OPERATORS_THEN_SILENT)
                log = os.path.join(self.folder(), "opscan.log")
                run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3, 4), "OPSCAN_LOG": log},
                                    b"lobby\n")
                network.wait_for(joined(network, 3), "the join at the silent server")
                run.signal(number)
                status, out, _ = run.finish()
                self.assertEqual(status, -number)
                self.assertEqual(out, d.BANNER + d.CHANNEL_PROMPT + d.ops("alice", network.addr(1)) + "..." +
                                 d.ops("bob", network.addr(2)))
                with open(log, "rb") as f:
                    self.assertEqual(f.read(), ATTEMPT * 3)

    def refused_at_once(self, settings, args=()):
        """(status, stdout, stderr) of a run that ends within a second, before any visit."""
        network = start_network(self, TWO_OPERATORS)
        run = RedirectedRun(self, dict(settings, OPSCAN_SERVERS=network.addr(1)), b"lobby\n", args)
        ended = run.finish(seconds=1)
        self.assertEqual(network.connections(1), [])
        return ended

    def test_a_fifo_without_a_reader_as_the_log_is_refused_at_once(self):
        fifo = os.path.join(self.folder(), "log.fifo")
        os.mkfifo(fifo)
        status, out, err = self.refused_at_once({"OPSCAN_LOG": fifo})
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("opscan: OPSCAN_LOG: "), err)
        self.assertTrue(err.endswith(": %s\n" % os.strerror(errno.ENXIO)), err)

    def test_a_fifo_without_a_reader_as_the_output_file_is_refused_at_once(self):
        fifo = os.path.join(self.folder(), "out.fifo")
        os.mkfifo(fifo)
        self.assertEqual((2, "", "opscan: --output: cannot write %s: %s\n" % (fifo, os.strerror(errno.ENXIO))),
                         self.refused_at_once({}, ["-o", fifo]))

    def test_a_fifo_reader_that_goes_away_stops_the_log_and_the_scan_goes_on(self):
        network = start_network(self, TWO_OPERATORS)
        fifo = os.path.join(self.folder(), "log.fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        reader_open = [True]

        def close_reader():
            if reader_open[0]:
                os.close(reader)
                reader_open[0] = False
        self.addCleanup(close_reader)
        run = RedirectedRun(self, {"OPSCAN_SERVERS": network.servers(1, 2), "OPSCAN_LOG": fifo}, b"lobby\n")
        # The reader takes the first visit's line and goes, while that visit
        # pauses a second before its join: the second visit's line is the next write.
        read = b""
        deadline = time.monotonic() + e2e_config.PROCESS_SECONDS
        while read != ATTEMPT and time.monotonic() < deadline:
            if select.select([reader], [], [], 0.05)[0]:
                chunk = os.read(reader, 4096)
                read += chunk
                if not chunk:  # no writer yet
                    time.sleep(0.05)
        self.assertEqual(read, ATTEMPT)
        close_reader()
        status, out, err = run.finish()
        self.assertEqual(status, 3)
        self.assertEqual(out, d.scan([d.ops("alice", network.addr(1)), d.ops("bob", network.addr(2))]))
        self.assertEqual(err, "opscan: log %s: write error: %s\n" % (fifo, os.strerror(errno.EPIPE)))

    def test_with_standard_output_closed_the_log_holds_only_log_lines_and_the_loss_is_reported(self):
        # Descriptor 1 is opened on the null device, so the log cannot take
        # its number; what went there is lost all the same, and said so.
        closed = (3, "opscan: write error on standard output: %s\n" % os.strerror(errno.EBADF))
        for args in ((), ("--json", "lobby")):
            with self.subTest(args=args):
                network = start_network(self, TWO_OPERATORS)
                log = os.path.join(self.folder(), "opscan.log")
                status, err = OutputRun(self, {"OPSCAN_SERVERS": network.addr(1), "OPSCAN_LOG": log}, None,
                                        args).finish()
                self.assertEqual((status, err), closed)
                with open(log, "rb") as f:
                    self.assertEqual(f.read(), ATTEMPT)
                self.assertEqual(len(network.connections(1)), 1)

    def test_with_no_descriptor_left_a_visit_is_unreachable_and_the_log_says_why(self):
        if sanitized():
            self.skipTest("a sanitizer's checks need descriptors of their own")
        # Standard input, output, error and the log take the four the limit allows.
        network = start_network(self, TWO_OPERATORS)
        log = os.path.join(self.folder(), "opscan.log")
        settings = {"OPSCAN_SERVERS": network.servers(1, 2), "OPSCAN_LOG": log}
        status, out, err = run_redirected(self, settings, b"lobby\n", wrapper=with_limits("-n 4"))
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, d.scan([d.failed(), d.failed()]))
        with open(log, "rb") as f:
            self.assertEqual(f.read(), (ATTEMPT + b"socket() failed, error code %d: %s\r\n" % (
                errno.EMFILE, os.strerror(errno.EMFILE).encode())) * 2)

    def test_output_that_cannot_be_written_ends_with_status_3(self):
        with self.subTest("standard output"):
            network = start_network(self, TWO_OPERATORS)
            status, err = OutputRun(self, {"OPSCAN_SERVERS": network.addr(1)}, "/dev/full").finish()
            self.assertEqual((status, err), (3, "opscan: write error on standard output: %s\n" %
                                             os.strerror(errno.ENOSPC)))
        with self.subTest("the log"):
            network = start_network(self, TWO_OPERATORS)
            status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1, 2),
                                                     "OPSCAN_LOG": "/dev/full"}, b"lobby\n")
            self.assertEqual((status, err), (3, "opscan: log /dev/full: write error: %s\n" %
                                             os.strerror(errno.ENOSPC)))
            self.assertEqual(out, d.scan([d.ops("alice", network.addr(1)), d.ops("bob", network.addr(2))]))

    def test_names_made_to_drive_the_terminal_are_shown_escaped(self):
        scenario = "".join('server %%%d\n  channel lobby\n    member "%s" 0002\n' % (n, name)
                           for n, name in enumerate(DRIVING_NAMES, 1))
        network = start_network(self, scenario)
        numbers = range(1, len(DRIVING_NAMES) + 1)
        status, out, err = run_redirected(self, {"OPSCAN_SERVERS": network.servers(*numbers)}, b"lobby\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, d.scan([d.ops(shown, network.addr(n))
                                      for n, shown in zip(numbers, DRIVING_NAMES)]))


if __name__ == "__main__":
    unittest.main()
