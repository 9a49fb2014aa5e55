"""Scans of thousands of servers from one process, and a long watch of a
thousand: each process timed whole, its peak resident size and its CPU time,
and what one more server costs, from the slope between the two sizes.

The servers are one `servers` line of chatnet's, every one listing an
operator of its own name (op1, op2 ...) as soon as the join comes, served by
as many chatnet processes as the descriptors need, each with a share of the
line. A build that refuses a list that long (or -j that high) is reported as
such, so that the rows can be tried at any size:

  scale_scans.py BUILD_DIR [--sizes SMALL,LARGE] [--watch-servers N] [--rounds N]
"""
import argparse
import ipaddress
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_runs  # noqa: E402
from parallel_scans import ParallelBenchError, end_by_pid  # noqa: E402
from watch_long_run import Watch  # noqa: E402

SIZES = (1000, 10000)
TARGETS = {1000: (1.05, 32 * 1024), 10000: (1.25, 160 * 1024)}  # whole scan / one visit, peak KiB
WATCH_SERVERS = 1000
WATCH_ROUNDS = 100
EARLY_ROUND = 10
PER_PROCESS = 4000  # a listener and a connection each: well inside a hard limit of 20,000 descriptors
BLOCKS = ["127.%d.0.1" % second for second in range(79, 91)]  # a /16 each, tried in turn while taken
EXIT_CANNOT_LISTEN = 3
READY_S = 60.0
NETWORK_LIMIT_S = 1800
REPEATS = 3
TWO_CORES = ["taskset", "-c", "0,1"]
OPS = b" has ops according to "


class ScaleBenchError(Exception):
    pass


class ScaleNotRun(Exception):
    """The build under test refuses a list or a -j that large."""


def scenario_text(first, count, marker=None, rounds=0):
    """count servers from `first`, each with its own operator; and, for a watch, a
    marker server after them whose operator changes at every visit, so that every
    round ends with its line."""
    text = "servers %s %d\n  channel lobby\n    member op%%n 0012\n" % (first, count)
    if marker is not None:
        text += "server %s\n  channel lobby\n    member alice 0012\n" % marker
        for visit in range(2, rounds + 2):
            text += "from connection %d\n  channel lobby\n    member %s 0012\n" % (
                visit, "alice" if visit % 2 else "bob")
    return text


class ChatnetFleet:
    """chatnet processes serving `count` consecutive addresses (and a marker after
    them when a watch asks for one) while the `with` block runs, each ended by its pid."""

    def __init__(self, chatnet, count, rounds=0):
        self.chatnet = chatnet
        self.count = count
        self.rounds = rounds
        self.processes = []
        self.addresses = []
        self.folder = tempfile.TemporaryDirectory(prefix="bench-fleet-")

    def __enter__(self):
        for first in BLOCKS:
            if self._try_block(first):
                return self
        self.folder.cleanup()
        raise ScaleBenchError("every /16 block from %s on was taken" % BLOCKS[0])

    def __exit__(self, *exc):
        self._stop()
        self.folder.cleanup()
        return False

    def _try_block(self, first):
        start = ipaddress.ip_address(first)
        marker = start + self.count if self.rounds else None
        self.addresses = [str(start + i) for i in range(self.count)] + ([str(marker)] if marker else [])
        path = os.path.join(self.folder.name, "scenario.txt")
        with open(path, "w") as f:
            f.write(scenario_text(first, self.count, marker and str(marker), self.rounds))
        shares = -(-len(self.addresses) // PER_PROCESS)
        for number in range(1, shares + 1):
            self.processes.append(subprocess.Popen(
                [self.chatnet, "--time-limit", str(NETWORK_LIMIT_S), "--share", "%d/%d" % (number, shares), path],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        for process in self.processes:
            line = self._ready_line(process)
            if line.startswith(b"chatnet: ready"):
                continue
            said = process.stderr.read() if process.poll() is not None else b""  # before _stop closes it
            self._stop()
            if process.returncode == EXIT_CANNOT_LISTEN and b"cannot listen" in said:
                return False
            raise ScaleBenchError("chatnet did not start: %r" % line[:200])
        return True

    @staticmethod
    def _ready_line(process):
        deadline = time.monotonic() + READY_S
        line = b""
        while not line.endswith(b"\n") and time.monotonic() < deadline and process.poll() is None:
            line += process.stdout.readline()
        return line

    def _stop(self):
        for process in self.processes:
            end_by_pid(process)
            process.stdout.close()
            process.stderr.close()
        self.processes = []


def servers_file(folder, addresses):
    path = os.path.join(folder, "servers-%d.txt" % len(addresses))
    with open(path, "w") as f:
        f.write("\n".join(addresses) + "\n")
    return path


def scan(build, path, count, parallel, prefix=()):
    """One redirected scan of the servers file: its ScanRun and its peak resident size (KiB)."""
    with tempfile.NamedTemporaryFile(prefix="bench-exit-report-") as report:
        env = dict(os.environ, LD_PRELOAD=os.path.join(build, "bench", "libbench_exit_report.so"),
                   BENCH_REPORT_FILE=report.name)
        for name in ("OPSCAN_LOG", "OPSCAN_PASSWORD", "OPSCAN_PARALLEL", "OPSCAN_TIMEOUT", "OPSCAN_SERVERS"):
            env.pop(name, None)
        options = ["-j", str(parallel)] if parallel else []
        run = scan_runs.run_redirected(list(prefix) + [os.path.join(build, "opscan")] + options +
                                       ["-t", "10", "-S", path, "lobby"], env)
        if run.status == 2 and not run.output:
            raise ScaleNotRun("this build refuses %d servers, -j %d" % (count, parallel))
        if run.status != 0 or run.output.count(OPS) != count:
            raise ScaleBenchError("a scan of %d servers: exit status %d, %d operators reported" %
                                  (count, run.status, run.output.count(OPS)))
        fields = dict(line.split() for line in open(report.name).read().splitlines())
    return run, int(fields["peak_rss_kib"])


def many_visits_ms(build, first, count, prefix=()):
    """The wall time (ms) of the bench's own client visiting `count` servers at once on one thread."""
    start = time.perf_counter()
    done = subprocess.run(list(prefix) + [os.path.join(build, "bench_many_visits"), first, str(count)],
                          capture_output=True, timeout=scan_runs.RUN_LIMIT_S)
    took = (time.perf_counter() - start) * 1000.0
    fields = dict(line.split() for line in done.stdout.decode().splitlines())
    if done.returncode != 0 or fields.get("operators") != str(count):
        raise ScaleBenchError("bench_many_visits over %d servers: exit status %d, %s" %
                              (count, done.returncode, done.stderr.decode(errors="replace").strip()))
    return took


def measure_sizes(build, sizes, smoke, prefix=()):
    """Median wall time (ms), CPU time (ms) and peak resident size (KiB) of a whole scan at each
    size, all at once, beside one visit alone and the bench's own client; interleaved so that
    drift hits all alike. A size the build refuses has only the client's figure, and
    "refused_SIZE" says why."""
    repeats = 1 if smoke else REPEATS
    samples = {key: [] for key in ["alone"] + ["%s_%d" % (what, n) for n in sizes
                                               for what in ("wall", "cpu", "rss", "floor")]}
    refused = {}
    with ChatnetFleet(os.path.join(build, "chatnet"), max(sizes)) as fleet, \
            tempfile.TemporaryDirectory(prefix="bench-scale-") as folder:
        files = {n: servers_file(folder, fleet.addresses[:n]) for n in sizes}
        alone = servers_file(folder, fleet.addresses[:1])
        for _ in range(repeats):
            samples["alone"].append(scan(build, alone, 1, 0, prefix)[0].wall_s * 1000.0)
            for n in sizes:
                samples["floor_%d" % n].append(many_visits_ms(build, fleet.addresses[0], n, prefix))
                try:
                    run, peak = scan(build, files[n], n, n, prefix)
                except ScaleNotRun as refusal:
                    refused["refused_%d" % n] = str(refusal)
                    continue
                samples["wall_%d" % n].append(run.wall_s * 1000.0)
                samples["cpu_%d" % n].append(run.cpu_s * 1000.0)
                samples["rss_%d" % n].append(peak)
    figures = {key: statistics.median(values) for key, values in samples.items() if values}
    figures.update(refused)
    return figures


def measure_watch(build, servers, rounds):
    """A watch of `servers` (the last a marker that changes at every visit) with -j servers:
    its samples after the early round and after the last."""
    early = min(EARLY_ROUND, rounds)
    with ChatnetFleet(os.path.join(build, "chatnet"), servers - 1, rounds) as fleet, \
            tempfile.TemporaryDirectory(prefix="bench-scale-watch-") as folder:
        path = servers_file(folder, fleet.addresses)
        watch = Watch(build, ["-j", str(servers), "-t", "5", "-S", path], fleet.addresses[-1],
                      os.path.join(folder, "report"))
        samples = {}
        try:
            for round_number in range(1, rounds + 1):
                watch.await_round(round_number)
                if round_number in (early, rounds):
                    samples[round_number] = watch.sample()
        except ParallelBenchError as error:
            if watch.process.poll() == 2:
                raise ScaleNotRun("this build refuses %d servers, -j %d" % (servers, servers))
            raise ScaleBenchError("a watch of %d servers: %s" % (servers, error))
        finally:
            status = watch.stop()
    if status not in (0, None):
        raise ScaleBenchError("the watch ended with status %d on SIGTERM" % status)
    return {"servers": servers, "rounds": rounds, "early_round": early, "early": samples[early],
            "last": samples[rounds]}


def measure_scale(build, smoke, sizes=SIZES, watch_servers=WATCH_SERVERS, rounds=WATCH_ROUNDS):
    """Every figure of the scale rows; a watch this build refuses is named in "watch_not_run"."""
    figures = {"sizes": sizes, "watch_servers": watch_servers, "all_cores": measure_sizes(build, sizes, smoke),
               "two_cores": measure_sizes(build, sizes, smoke, TWO_CORES)}
    try:
        figures["watch"] = measure_watch(build, watch_servers, rounds)
    except ScaleNotRun as refused:
        figures["watch_not_run"] = str(refused)
    return figures


def _row(figure, value, baseline, ratio, target, met):
    return "| %s | %s | %s | %s | %s | %s |" % (figure, value, baseline, ratio, target, met)


def _yes_no(flag):
    return "yes" if flag else "no"


def scan_rows(figures, sizes, label, with_targets):
    rows = []
    alone = figures["alone"]
    for n in sizes:
        floor = figures["floor_%d" % n]
        rows.append(_row("%d visits at once by the bench's own client on one thread%s (ms)" % (n, label),
                         "%.1f" % floor, "%.1f (one visit alone)" % alone, "%.3f" % (floor / alone), "-", "-"))
        if "wall_%d" % n not in figures:
            rows.append(_row("Whole scan, %d servers, -j %d%s" % (n, n, label), "not run: %s" % figures["refused_%d" % n],
                             "-", "-", "-", "-"))
            continue
        took, peak = figures["wall_%d" % n], figures["rss_%d" % n]
        ratio_target, peak_target = TARGETS.get(n, (None, None)) if with_targets else (None, None)
        rows.append(_row("Whole scan, %d servers, -j %d%s (ms)" % (n, n, label), "%.1f" % took,
                         "%.1f (one visit alone)" % alone, "%.3f" % (took / alone),
                         "<= %.2f" % ratio_target if ratio_target else "-",
                         _yes_no(took <= ratio_target * alone) if ratio_target else "-"))
        rows.append(_row("Peak resident size of a whole scan, %d servers, -j %d%s (KiB)" % (n, n, label),
                         "%d" % peak, "-", "-", "<= %d" % peak_target if peak_target else "-",
                         _yes_no(peak <= peak_target) if peak_target else "-"))
    small, large = sizes[0], sizes[-1]
    if large > small and "wall_%d" % large in figures and "wall_%d" % small in figures:
        step = float(large - small)
        kib = (figures["rss_%d" % large] - figures["rss_%d" % small]) / step
        ms = (figures["cpu_%d" % large] - figures["cpu_%d" % small]) / step
        rows.append(_row("One more server%s: resident size (KiB); CPU time (ms), the slope from %d to %d servers"
                         % (label, small, large), "%.2f; %.3f" % (kib, ms), "-", "-", "-", "-"))
    return rows


def print_scale_rows(scale):
    for key, label, with_targets in (("all_cores", "", True), ("two_cores", ", 2 cores", False)):
        for line in scan_rows(scale[key], scale["sizes"], label, with_targets):
            print(line)
    if "watch_not_run" in scale:
        print(_row("Watch, %d servers" % scale["watch_servers"], "not run: %s" % scale["watch_not_run"], "-", "-",
                   "-", "-"))
        return
    watch = scale["watch"]
    early, last = watch["early"], watch["last"]
    for key, what in (("peak_rss_kib", "peak resident size (KiB)"), ("descriptors", "open descriptors"),
                      ("threads", "threads")):
        print(_row("Watch, %d servers, -j %d: %s after round %d" % (watch["servers"], watch["servers"], what,
                                                                     watch["rounds"]),
                   "%d" % last[key], "%d (after round %d)" % (early[key], watch["early_round"]),
                   "%.2f" % (last[key] / early[key]) if early[key] else "-", "the same",
                   _yes_no(last[key] == early[key])))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="a build folder holding opscan, chatnet and bench/libbench_exit_report.so")
    parser.add_argument("--sizes", default=",".join(str(n) for n in SIZES), help="the two list sizes, SMALL,LARGE")
    parser.add_argument("--watch-servers", type=int, default=WATCH_SERVERS)
    parser.add_argument("--rounds", type=int, default=WATCH_ROUNDS)
    parser.add_argument("--smoke", action="store_true", help="each scan once")
    args = parser.parse_args()
    sizes = tuple(sorted(int(n) for n in args.sizes.split(",")))
    try:
        scale = measure_scale(os.path.abspath(args.build), args.smoke, sizes, args.watch_servers, args.rounds)
    except (ScaleBenchError, OSError, subprocess.TimeoutExpired) as error:
        print("bench: %s" % error, file=sys.stderr)
        return 1
    print("| Figure | Measured | Baseline | Ratio | Target | Met? |")
    print("|---|---|---|---|---|---|")
    print_scale_rows(scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
