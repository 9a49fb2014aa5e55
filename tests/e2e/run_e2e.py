"""Runs end-to-end test modules against a built opscan and chatnet.

usage: run_e2e.py --opscan PATH --chatnet PATH [--wrapper COMMAND] MODULE...

--wrapper is a command that runs the binary (for instance "wine"), split
into words as a shell would. MODULE names a test module of this folder,
such as test_console_tty; MODULE.Class.test_name runs one case."""

import argparse
import os
import shlex
import sys
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_config  # noqa: E402
from chat_network import stop_processes_on_signals  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--opscan", required=True, help="the binary under test")
    parser.add_argument("--chatnet", required=True, help="the local chat network")
    parser.add_argument("--wrapper", default="", help="a command to run the binary with, e.g. wine")
    parser.add_argument("names", nargs="+", help="test modules, classes or cases")
    options = parser.parse_args()
    stop_processes_on_signals()
    e2e_config.opscan_command = shlex.split(options.wrapper) + [os.path.abspath(options.opscan)]
    e2e_config.chatnet_path = os.path.abspath(options.chatnet)
    suite = unittest.defaultTestLoader.loadTestsFromNames(options.names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
