"""Runs the end-to-end suite and the Wine console cases against opscan.exe.

usage: run_e2e_wine.py --opscan EXE --chatnet PATH --probe EXE [--wrapper COMMAND] MODULE...

MODULE names a test module of tests/e2e or tests/win32. The console dialogue
and the messages keep Windows' CR LF line ends (output for programs has LF
alone, which test_output_bytes_wine reads byte for byte), so the captured
standard output and error are read with CR LF turned into LF before the
suite compares them; the servers' transcripts, log files and exit statuses
are compared as they are. Cases that cannot hold under Wine are left out,
each with its reason. A test that fails where Wine's own client died is run
once more.
WINEPREFIX defaults to the folder wineprefix beside the binary."""

import argparse
import os
import shlex
import sys
import unittest

sys.dont_write_bytecode = True  # the suites leave no cache files in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import e2e_config  # noqa: E402
from chat_network import stop_processes_on_signals  # noqa: E402
import opscan_runs  # noqa: E402
import win32_config  # noqa: E402

NO_SIGNALS = ("Windows has no signals: Wine turns SIGINT into a Ctrl+C event, which the console control "
              "handler takes in their place, and the process ends with the Ctrl+C exit code, not by a signal")
NO_UNIX_LIMITS = ("a shell's descriptor and address-space limits bound Wine's own Unix process, not the "
                  "handles and threads of the Windows program in it")
NO_RESETS = ("Wine's sockets end the stream at a reset (recv gives 0 and no error, SO_ERROR is 0), so a "
             "reset reads as a close there; Windows itself fails the read with WSAECONNRESET")
LEFT_OUT = {
    "test_redirected.RedirectedOutput.test_interrupt_during_a_silent_server_keeps_the_earlier_visits": NO_SIGNALS,
    "test_edges.Edges.test_a_signal_during_a_silent_server_keeps_the_log_of_the_earlier_visits": NO_SIGNALS,
    "test_parallel.ParallelVisits.test_a_signal_keeps_whole_blocks_and_writes_the_visits_after_a_silent_server":
        NO_SIGNALS,
    "test_parallel.ParallelVisits.test_a_signal_writes_every_visit_that_ended_in_both_formats": NO_SIGNALS,
    "test_parallel.ParallelVisits.test_under_a_low_descriptor_limit_the_results_are_those_of_a_scan_without_it":
        NO_UNIX_LIMITS,
    "test_parallel.ParallelVisits.test_visit_threads_that_cannot_start_leave_the_results_and_their_order":
        NO_UNIX_LIMITS,
    "test_edges.Edges.test_with_no_descriptor_left_a_visit_is_unreachable_and_the_log_says_why": NO_UNIX_LIMITS,
    "test_watch.WatchEnd.test_sigterm_and_sighup_end_it_the_same_way":
        "Windows has no SIGTERM or SIGHUP: Wine ends the process by them at once, with no summary; the "
        "console's events are Ctrl+C, Ctrl+Break and its closing, and Ctrl+C (SIGINT under Wine) is tested",
    "test_watch.WatchEnd.test_a_second_signal_once_the_watch_is_ending_ends_it_at_once_by_that_signal":
        "a Windows process ends with a status, never by a signal: there the second Ctrl+C goes on to the "
        "default handler, which ends the process with a status of its own",
    "test_edges.Edges.test_a_fifo_without_a_reader_as_the_log_is_refused_at_once":
        "the Windows C runtime has no non-blocking open, and Windows no FIFOs of this kind",
    "test_edges.Edges.test_a_fifo_without_a_reader_as_the_output_file_is_refused_at_once":
        "the Windows C runtime has no non-blocking open, and Windows no FIFOs of this kind",
    "test_edges.Edges.test_a_fifo_reader_that_goes_away_stops_the_log_and_the_scan_goes_on":
        "no broken pipe reaches a Windows program writing to a Unix FIFO",
    "test_parallel.ParallelVisits.test_a_fifo_log_reader_that_stops_at_its_first_end_of_file_gets_every_visit":
        "the Windows C runtime has no non-blocking open, and Windows no FIFOs of this kind",
    "test_json.JsonLines.test_a_reset_is_not_a_close": NO_RESETS,
    "test_whole_list.WholeList.test_a_reset_in_the_list_keeps_the_operators_so_far_and_counts_no_users": NO_RESETS,
    "test_trace.Trace.test_a_reset_mid_list_is_told_with_the_lines_before_it": NO_RESETS,
    "test_whole_list.WholeList.test_a_visit_a_stop_cuts_short_says_when_it_began_and_how_long_its_connect_took":
        NO_SIGNALS,
    "test_monitors.OutputFile.test_a_long_name_is_replaced_and_one_too_long_is_refused":
        "a Windows path holds at most 260 characters, fewer than the folder and a 250-byte name",
    "test_servers_file.ServersFile.test_a_closed_standard_input_is_said_to_be_closed":
        "a Unix descriptor closed by the shell is not a Windows standard handle",
    "test_edges.Edges.test_with_standard_output_closed_the_log_holds_only_log_lines_and_the_loss_is_reported":
        "a Unix descriptor closed by the shell is not a Windows standard handle",
}


# Wine's own client prints this and exits with status 1 when its connection
# to the Wine server breaks under it: now and then, never in the same test,
# and never the program's doing. Now and then it exits with status 1 and
# says nothing (seen with eight refusals run at once on a busy machine), so
# a failed test in which a run ended with 1 counts as having met it too.
# opscan's own 1 (a check's WARNING) then costs one more run of a test that
# fails; a test that fails twice still fails the step.
WINE_CLIENT_ERROR = "wine client error:"
WINE_CLIENT_STATUS = 1
tests_that_met_wine_client_errors = set()


class WineResult(unittest.TextTestResult):
    running = None  # the id of the test now running, for the stderr reader below

    def startTest(self, test):
        WineResult.running = test.id()
        super().startTest(test)


def read_with_lf(read, note_wine_client_errors=False):
    def reader(self):
        text = read(self).replace("\r\n", "\n")
        if note_wine_client_errors and WINE_CLIENT_ERROR in text:
            tests_that_met_wine_client_errors.add(WineResult.running)
        return text
    return reader


def note_status_one(finish):
    def finisher(self, *args, **kwargs):
        ended = finish(self, *args, **kwargs)
        if ended[0] == WINE_CLIENT_STATUS:
            tests_that_met_wine_client_errors.add(WineResult.running)
        return ended
    return finisher


def run_once_more_if_wine_failed(runner, result):
    """Runs again, once, each failed test that met a Wine client error, when
    every failure met one; any other failure stands as it is."""
    failed = result.failures + result.errors
    wine_failed = [test for test, trace in failed if WINE_CLIENT_ERROR in trace
                   or getattr(test, "test_case", test).id() in tests_that_met_wine_client_errors]
    if not failed or len(wine_failed) != len(failed):
        return result.wasSuccessful()
    again = {}
    for test in wine_failed:
        whole = getattr(test, "test_case", test)  # a subtest cannot run alone: its whole test runs again
        again.setdefault(whole.id(), whole)
    for name in again:
        print("run once more under Wine, whose own client died in it: %s" % name)
    return runner.run(unittest.TestSuite(again.values())).wasSuccessful()


def without_left_out(suite):
    kept = unittest.TestSuite()
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            kept.addTest(without_left_out(test))
        elif test.id() in LEFT_OUT:
            print("left out under Wine: %s: %s" % (test.id(), LEFT_OUT[test.id()]))
        else:
            kept.addTest(test)
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--opscan", required=True, help="the Windows binary under test")
    parser.add_argument("--chatnet", required=True, help="the local chat network, a native program")
    parser.add_argument("--probe", required=True, help="the key wait probe, a Windows program")
    parser.add_argument("--wrapper", default="wine", help="the command that runs Windows programs")
    parser.add_argument("names", nargs="+", help="test modules, classes or cases")
    options = parser.parse_args()
    stop_processes_on_signals()
    # By default the prefix that scripts/test.d/40-win32.sh prepares beside the binary.
    os.environ.setdefault("WINEPREFIX", os.path.join(os.path.dirname(os.path.abspath(options.opscan)), "wineprefix"))
    os.environ.setdefault("WINEDEBUG", "-all")
    wrapper = shlex.split(options.wrapper)
    e2e_config.opscan_command = wrapper + [os.path.abspath(options.opscan)]
    e2e_config.chatnet_path = os.path.abspath(options.chatnet)
    win32_config.probe_command = wrapper + [os.path.abspath(options.probe)]
    opscan_runs.RedirectedRun.stdout = read_with_lf(opscan_runs.RedirectedRun.stdout)
    opscan_runs.RedirectedRun.stderr = read_with_lf(opscan_runs.RedirectedRun.stderr, note_wine_client_errors=True)
    opscan_runs.RedirectedRun.finish = note_status_one(opscan_runs.RedirectedRun.finish)
    suite = without_left_out(unittest.defaultTestLoader.loadTestsFromNames(options.names))
    runner = unittest.TextTestRunner(verbosity=2, resultclass=WineResult)
    return 0 if run_once_more_if_wine_failed(runner, runner.run(suite)) else 1


if __name__ == "__main__":
    sys.exit(main())
