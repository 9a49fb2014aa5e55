"""--all against servers that list 5,000 members and then go quiet: how long
after the list's last line each visit ends, beside the quiet time; and the
heap allocations and peak resident size of a scan of a short list and of a
long one.

The servers are one chatnet process with a transcript: the list's last write
(`sent`) and the client's close (`eof`) both come from it, on one clock.
"""
import os
import statistics
import tempfile

from parallel_scans import ChatnetOperators, ParallelBenchError, exit_report, scan_ms

LISTING = ["127.77.8.%d" % i for i in range(1, 65)]
SHORT, LONG = "127.77.9.1", "127.77.9.2"  # for the memory figures
MEMBERS = 5000
SHORT_LIST, LONG_LIST = 10, 50000
QUIET_MS = 250  # the least quiet time: loopback connects take far under half of it
ROUNDS, SMOKE_ROUNDS = 5, 1
LISTED = b"5000 users in lobby according to "


def _server(address, members):
    """A server that answers the join with `members` member lines, an operator first, then holds."""
    return ("server %s\n  logon\n  join\n"
            '  send "2010 self Guest 0000\\r\\n1007 entered \\"lobby\\"\\r\\n1001 member boss 0012\\r\\n"\n'
            '  flood %d "1001 member m 0000\\r\\n"\n  hold\n' % (address, members - 1))


def _lateness_ms(transcript, addresses, seen):
    """For each connection to the addresses not in `seen`: the client's close
    after the list's last write, less the quiet time. Adds them to `seen`."""
    last_sent, closed = {}, {}
    with open(transcript) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 4 or fields[1] not in addresses or fields[2] in seen:
                continue
            if fields[3] == "sent":
                last_sent[fields[2]] = float(fields[0])
            elif fields[3] == "eof":
                closed[fields[2]] = float(fields[0])
    if not closed or set(closed) != set(last_sent):
        raise ParallelBenchError("the transcript shows %d closes for %d listing connections" %
                                 (len(closed), len(last_sent)))
    seen.update(closed)
    return [closed[c] - last_sent[c] - QUIET_MS for c in closed]


def measure_whole_list(build, smoke):
    """Median lateness (ms past the quiet time) of one visit alone, and of the
    latest of 64 with -j 64; exit reports of a short and of a long list."""
    opscan = os.path.join(build, "opscan")
    scenario = "".join(_server(a, MEMBERS) for a in LISTING) + _server(SHORT, SHORT_LIST) + _server(LONG, LONG_LIST)
    alone, at_once, seen = [], [], set()
    with tempfile.TemporaryDirectory(prefix="bench-whole-list-") as folder:
        transcript = os.path.join(folder, "transcript")
        with ChatnetOperators(os.path.join(build, "chatnet"), scenario, transcript):
            for _ in range(SMOKE_ROUNDS if smoke else ROUNDS):
                scan_ms(opscan, LISTING[:1], 0, LISTED, options=["-A"])
                alone.append(max(_lateness_ms(transcript, LISTING[:1], seen)))
                scan_ms(opscan, LISTING, 64, LISTED, options=["-A"])
                at_once.append(max(_lateness_ms(transcript, LISTING, seen)))
            reports = {"short": exit_report(build, [SHORT], 0, ["-A"]), "long": exit_report(build, [LONG], 0, ["-A"])}
    return {"alone": statistics.median(alone), "parallel_64": statistics.median(at_once), "reports": reports}
