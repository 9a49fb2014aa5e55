"""Runs the tests that prove the monitoring formats and the shipped contrib/
files with the real programs (Nagios, Icinga 2, promtool, node_exporter,
Prometheus, Alertmanager) against a built opscan and chatnet. Linux only;
scripts/test.d/47-monitors.sh installs the programs.

usage: run_monitors.py --opscan PATH --chatnet PATH [MODULE...]"""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))  # the chat network and process helpers
import e2e_config  # noqa: E402
from chat_network import stop_processes_on_signals  # noqa: E402

MODULES = ["test_nagios", "test_icinga2", "test_prometheus", "test_alerts", "test_exporter", "test_probe_history", "test_browser", "test_event_log"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--opscan", required=True)
    parser.add_argument("--chatnet", required=True)
    parser.add_argument("names", nargs="*", help="test modules, classes or cases (default: all)")
    options = parser.parse_args()
    stop_processes_on_signals()
    e2e_config.opscan_command = [os.path.abspath(options.opscan)]
    e2e_config.chatnet_path = os.path.abspath(options.chatnet)
    suite = unittest.defaultTestLoader.loadTestsFromNames(options.names or MODULES)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
