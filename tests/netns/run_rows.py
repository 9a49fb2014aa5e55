#!/usr/bin/env python3
"""Runs the rows of rows.py, each on a network of namespaces of its own.

  run_rows.py --opscan build/opscan --chatnet build/chatnet [ROW]...
  run_rows.py --list

Needs root. Where namespaces cannot be made it says why and exits 0. Ends
with "netns: N passed, N failed"; exit status 1 when a row failed.
"""
import argparse
import collections
import os
import sys
import time
import traceback

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402
import rows  # noqa: E402

Tools = collections.namedtuple("Tools", "opscan chatnet")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--opscan", default="build/opscan")
    parser.add_argument("--chatnet", default="build/chatnet")
    parser.add_argument("--list", action="store_true", help="list the rows and exit")
    parser.add_argument("row", nargs="*", type=int, help="row numbers (default: all)")
    args = parser.parse_args()
    if args.list:
        for row in rows.ROWS:
            print("%d  %s" % (row.number, row.title))
        return 0
    why_not = rig.can_make_namespaces()
    if why_not:
        print("netns: not run: %s" % why_not)
        return 0
    rig.close_rigs_on_exit_and_signals()
    rig.sweep_dead_rigs()
    tools = Tools(os.path.abspath(args.opscan), os.path.abspath(args.chatnet))
    chosen = [row for row in rows.ROWS if not args.row or row.number in args.row]
    counts = collections.Counter()
    missed = rig.self_check()
    print("rig: the route check %s" % ("MISSED: " + missed if missed else "catches routes off the links"), flush=True)
    counts["failed" if missed else "passed"] += 1
    for row in chosen:
        started = time.monotonic()
        try:
            row.run(tools, row)
        except rows.RowFailed as failure:
            print("row %d %s: FAILED: %s" % (row.number, row.title, failure), flush=True)
            counts["failed"] += 1
            continue
        except (rig.RigError, OSError, ValueError, KeyError, StopIteration):
            print("row %d %s: FAILED:\n%s" % (row.number, row.title, traceback.format_exc()), flush=True)
            counts["failed"] += 1
            continue
        print("row %d %s: ok (%.1f s)" % (row.number, row.title, time.monotonic() - started), flush=True)
        counts["passed"] += 1
    print("netns: %d passed, %d failed" % (counts["passed"], counts["failed"]))
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
