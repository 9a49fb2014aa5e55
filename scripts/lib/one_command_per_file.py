#!/usr/bin/env python3
"""Copies a compile_commands.json keeping only the first command of each file.

A source built into several targets (the driver with its fake socket
libraries) has one command per target; clang-tidy then analyses it once per
command in a single run, and the valist checker reports nonsense across them.

Usage: one_command_per_file.py IN_JSON OUT_JSON
"""
import json
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: one_command_per_file.py IN_JSON OUT_JSON\n")
        return 2
    with open(argv[1], encoding="utf-8") as source:
        entries = json.load(source)
    seen, kept = set(), []
    for entry in entries:
        if entry["file"] not in seen:
            seen.add(entry["file"])
            kept.append(entry)
    with open(argv[2], "w", encoding="utf-8") as target:
        json.dump(kept, target, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
