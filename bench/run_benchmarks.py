#!/usr/bin/env python3
"""Runs every benchmark against one build folder and prints the table:
figure, baseline, ratio, target, met.

  run_benchmarks.py BUILD_DIR [--smoke] [--scale SMALL,LARGE]

--smoke runs each benchmark once, briefly, so that none can rot; it checks
that each ran and gave its figures, and asserts no times. --scale sets the
two list sizes of the scale rows (default 1000,10000; smoke 8,16); a build
that refuses them has those rows say so. Exit status 1 when a benchmark
could not run; a missed target is reported, not an error.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_runs  # noqa: E402
from exporter_probes import ExporterBenchError, measure_exporter  # noqa: E402
from link_scans import LinkBenchError, measure_link  # noqa: E402
from parallel_scans import ParallelBenchError, measure_parallel  # noqa: E402
from scan_servers import SCAN_ADDRESSES, OperatorServers  # noqa: E402
from whole_list import LONG_LIST, MEMBERS, QUIET_MS, SHORT_LIST, measure_whole_list  # noqa: E402
from watch_long_run import measure_watch  # noqa: E402
from scale_scans import SIZES as SCALE_SIZES, WATCH_ROUNDS, WATCH_SERVERS  # noqa: E402
from scale_scans import ScaleBenchError, measure_scale, print_scale_rows  # noqa: E402
from live_view import measure_live  # noqa: E402
from family_scans import FamilyBenchError, measure_families  # noqa: E402

PAUSE_PER_SERVER_S = 1.0
ALLOC_LINES = 20000
SMOKE_ALLOC_LINES = 200
BENCH_LIMIT_S = 600
SMOKE_SCALE = (8, 16)
SMOKE_SCALE_ROUNDS = 3


class BenchError(Exception):
    pass


def google_benchmark(binary, smoke):
    """Runs one Google Benchmark binary; gives {name: result} for medians (or single runs)."""
    command = [binary, "--benchmark_format=json"]
    if smoke:
        command.append("--benchmark_min_time=0.01")
    else:
        command += ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                    "--benchmark_enable_random_interleaving=true"]
    done = subprocess.run(command, capture_output=True, timeout=BENCH_LIMIT_S)
    if done.returncode != 0:
        raise BenchError("%s exited with %d: %s" % (binary, done.returncode, done.stderr.decode(errors="replace")))
    results = {}
    for entry in json.loads(done.stdout)["benchmarks"]:
        if entry.get("error_occurred"):
            raise BenchError("%s: %s" % (entry["name"], entry.get("error_message")))
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        results[entry["run_name"]] = entry
    return results


def rate(results, name, key):
    if name not in results or key not in results[name]:
        raise BenchError("no %s for %s" % (key, name))
    return results[name][key]


def scan_env(servers, extra=None):
    env = dict(os.environ)
    env.pop("OPSCAN_LOG", None)
    env.pop("OPSCAN_PASSWORD", None)
    env["OPSCAN_SERVERS"] = ",".join(servers)
    env.update(extra or {})
    return env


def checked(run, servers, what):
    if run.status != 0 or scan_runs.reports_in(run.output) != len(servers):
        raise BenchError("%s: exit status %d, %d of %d operators reported" %
                         (what, run.status, scan_runs.reports_in(run.output), len(servers)))
    return run


def overhead_ms(run, server_count):
    return (run.wall_s - server_count * PAUSE_PER_SERVER_S) * 1000.0 / server_count


def measure_scans(build, servers, repeats):
    """Median overhead per server (ms) of opscan and of the minimal scan, in both output modes,
    interleaved so that drift on the machine hits both alike."""
    opscan = [os.path.join(build, "opscan")]
    minimal = [os.path.join(build, "bench_minimal_scan"), "lobby"] + servers
    env = scan_env(servers)
    samples = {key: [] for key in ("opscan_tty", "minimal_tty", "opscan_file", "minimal_file")}
    with OperatorServers(servers):
        for _ in range(repeats):
            for mode, runner in (("tty", scan_runs.run_on_terminal), ("file", scan_runs.run_redirected)):
                ours = checked(runner(opscan, env), servers, "opscan (%s)" % mode)
                floor = checked(runner(minimal, env), servers, "bench_minimal_scan (%s)" % mode)
                samples["opscan_" + mode].append(overhead_ms(ours, len(servers)))
                samples["minimal_" + mode].append(overhead_ms(floor, len(servers)))
    return {key: statistics.median(values) for key, values in samples.items()}


def exit_report(build, command, servers, lines):
    """Runs one redirected scan with the exit-report shim; gives its {allocations, peak_rss_kib}."""
    shim = os.path.join(build, "bench", "libbench_exit_report.so")
    with tempfile.NamedTemporaryFile(prefix="bench-exit-report-") as report_file:
        env = scan_env(servers, {"LD_PRELOAD": shim, "BENCH_REPORT_FILE": report_file.name})
        with OperatorServers(servers, lines_before=lines):
            checked(scan_runs.run_redirected(command, env), servers, "%s with the exit-report shim" % command[0])
        fields = dict(line.split() for line in open(report_file.name).read().splitlines())
    if set(fields) != {"allocations", "peak_rss_kib"}:
        raise BenchError("the exit-report shim wrote no report (is %s built?)" % shim)
    return {key: int(value) for key, value in fields.items()}


def measure_memory(build, servers, lines):
    """Allocation counts over whole scans of one server or all, with no lines or many before
    the operator; peak resident sizes of opscan and the minimal scan over the largest case."""
    opscan = [os.path.join(build, "opscan")]
    cases = [(servers[:1], 0), (servers[:1], lines), (servers, 0), (servers, lines)]
    reports = [(len(group), n, exit_report(build, opscan, group, n)) for group, n in cases]
    minimal = exit_report(build, [os.path.join(build, "bench_minimal_scan"), "lobby"] + servers, servers, lines)
    return reports, minimal["peak_rss_kib"]


def row(figure, value, baseline, ratio, target, met):
    return "| %s | %s | %s | %s | %s | %s |" % (figure, value, baseline, ratio, target, met)


def servers_text(count):
    return "%d server%s" % (count, "" if count == 1 else "s")


def yes_no(flag):
    return "yes" if flag else "no"


def print_parallel_rows(figures, reports):
    alone = figures["alone"]
    alone_text = "%.1f (one visit alone)" % alone
    n = figures["in_turn_servers"]
    print(row("Whole scan, %s in turn (ms)" % servers_text(n), "%.1f" % figures["in_turn"], alone_text,
              "%.2f" % (figures["in_turn"] / alone), "-", "-"))
    for count, target in ((9, 1.10), (64, 1.25)):
        took = figures["parallel_%d" % count]
        print(row("Whole scan, %d servers, -j %d (ms)" % (count, count), "%.1f" % took, alone_text,
                  "%.3f" % (took / alone), "<= %.2f" % target, yes_no(took <= target * alone)))
    plain, traced = figures["parallel_64"], figures["parallel_64_trace"]
    print(row("Whole scan, 64 servers, -j 64, --trace=FILE (ms)", "%.1f" % traced,
              "%.1f (the same scan without it)" % plain, "%.3f" % (traced / plain), "<= 1.01",
              yes_no(traced <= 1.01 * plain)))
    refused_alone = figures["refused_alone"]
    for key, how in (("refused_64", "-j 64"), ("refused_64_in_turn", "in turn")):
        print(row("Whole scan, 64 servers that refuse at once, %s (ms)" % how, "%.2f" % figures[key],
                  "%.2f (one such visit)" % refused_alone, "%.2f" % (figures[key] / refused_alone), "-", "-"))
    peak, peak_alone = reports["parallel_64"]["peak_rss_kib"], reports["alone"]["peak_rss_kib"]
    print(row("Peak resident size of a whole scan, 64 servers, -j 64 (KiB)", "%d" % peak,
              "%d (one visit alone)" % peak_alone, "%.2f" % (peak / peak_alone), "< 8192", yes_no(peak < 8192)))
    made, made_alone = reports["parallel_64"]["allocations"], reports["alone"]["allocations"]
    print(row("Heap allocations over a scan, 64 servers, -j 64", "%d" % made, "%d (one visit alone)" % made_alone,
              "%.2f" % (made / made_alone) if made_alone else "-", "-", "-"))


def print_link_rows(figures, not_run):
    if figures is None:
        print(row("Scans over a 50 ms each way link", "not run: %s" % not_run, "-", "-", "-", "-"))
        return
    floor_text = "%.1f (1000 ms + 2 round trips of %.1f)" % (figures["floor"], figures["round_trip"])
    alone = figures["alone"]
    print(row("One visit over 50 ms each way (ms)", "%.1f" % alone, floor_text, "%.3f" % (alone / figures["floor"]),
              "<= 1.01", yes_no(alone <= 1.01 * figures["floor"])))
    took = figures["parallel_64"]
    print(row("Whole scan, 64 servers, -j 64, over 50 ms each way (ms)", "%.1f" % took,
              "%.1f (one visit over the link)" % alone, "%.3f" % (took / alone), "<= 1.02",
              yes_no(took <= 1.02 * alone)))


def print_whole_list_rows(figures):
    bound = "quiet time (%d ms) + 5 ms" % QUIET_MS
    for key, what in (("alone", "one visit"), ("parallel_64", "the latest of 64, -j 64")):
        late = figures[key]
        print(row("--all, %d members then quiet: end after the last line, %s (ms)" % (MEMBERS, what),
                  "%.1f" % (QUIET_MS + late), "%d (quiet time)" % QUIET_MS, "+%.1f ms" % late, "<= " + bound,
                  yes_no(late <= 5.0)))
    short, long = figures["reports"]["short"], figures["reports"]["long"]
    print(row("--all, heap allocations, %d members vs %d" % (LONG_LIST, SHORT_LIST), "%d" % long["allocations"],
              "%d" % short["allocations"], "%.2f" % (long["allocations"] / short["allocations"]) if short["allocations"]
              else "-", "same", yes_no(long["allocations"] == short["allocations"])))
    ratio = long["peak_rss_kib"] / short["peak_rss_kib"]
    print(row("--all, peak resident size, %d members vs %d (KiB)" % (LONG_LIST, SHORT_LIST),
              "%d" % long["peak_rss_kib"], "%d" % short["peak_rss_kib"], "%.3f" % ratio, "within 5 %",
              yes_no(abs(ratio - 1.0) <= 0.05)))


def print_watch_rows(watch):
    early, last = watch["early"], watch["last"]
    after = "after round %d" % watch["rounds"]
    baseline = "after round %d" % watch["early_round"]
    for key, what in (("peak_rss_kib", "peak resident size (KiB)"), ("descriptors", "open descriptors"),
                      ("threads", "threads"), ("allocations", "heap allocations so far")):
        print(row("Watch, 64 servers, -j 64: %s %s" % (what, after),
                  "%d" % last[key], "%d (%s)" % (early[key], baseline),
                  "%.2f" % (last[key] / early[key]) if early[key] else "-", "the same", yes_no(last[key] == early[key])))
    print(row("Watch: JSON lines of %d rounds (rounds 1, 2, 3 ... each once, every change)" % watch["rounds"],
              "%d" % watch["lines"], "the scenario's", "-", "exactly those", yes_no(watch["lines_exact"])))
    print(row("Watch: CPU time while idle between rounds, every thread (ms per round, median; largest)",
              "%.3f; %.3f" % (watch["idle_ms_median"], watch["idle_ms_max"]), "-", "-", "< 1",
              yes_no(watch["idle_ms_max"] < 1.0)))


def print_live_rows(live):
    print(row("Live view, 64 servers, -j 64, 24 x 120: bytes to the terminal per round (median; largest)",
              "%d; %d" % (live["round_bytes"], live["round_bytes_max"]), "%d (round 1: the whole screen)"
              % live["first_bytes"], "%.2f" % (live["round_bytes"] / live["first_bytes"]), "<= 0.5",
              yes_no(live["round_bytes"] <= 0.5 * live["first_bytes"])))
    print(row("Live view, 64 servers, -j 64: CPU time per round of the drawing thread (ms, median)",
              "%.2f" % live["live_cpu_ms"], "%.2f (that thread in the plain watch)" % live["plain_cpu_ms"],
              "%.2f" % (live["live_cpu_ms"] / live["plain_cpu_ms"]) if live["plain_cpu_ms"] > 0 else "-", "< 5",
              yes_no(live["live_cpu_ms"] < 5.0)))
def print_exporter_rows(figures):
    one = figures["probe"]
    print(row("Exporter: one /probe (ms)", "%.1f" % one, "%.1f (opscan --json -s, one visit)" % figures["direct"],
              "%.3f" % (one / figures["direct"]), "<= 1.01", yes_no(one <= 1.01 * figures["direct"])))
    last, alone = figures["at_once"], figures["alone"]
    print(row("Exporter: 64 /probe at once, one per server, -j 64: the last answer (ms)", "%.1f" % last,
              "%.1f (one /probe, the same client)" % alone, "%.3f" % (last / alone), "<= 1.02",
              yes_no(last <= 1.02 * alone)))
    peak = figures["peak_rss_kib"]
    print(row("Exporter: peak resident size after 64 /probe at once (KiB)", "%d" % peak, "-", "-", "< 16384",
              yes_no(peak < 16384)))
    took = figures["metrics_ms"]
    print(row("Exporter: /metrics from another address, %d connections holding half a request (ms)"
              % figures["idle_connections"], "%.1f" % took, "-", "-", "< 100", yes_no(took < 100)))
    kept, none = figures["history_on"], figures["history_off"]
    print(row("Exporter: one /probe with the recent probes kept (the default) (ms)", "%.1f" % kept,
              "%.1f (--history-limit=0)" % none, "%.3f" % (kept / none), "<= 1.01", yes_no(kept <= 1.01 * none)))
    early, last = figures["early"], figures["last"]
    for key, what in (("VmRSS", "resident size (KiB)"), ("descriptors", "open descriptors"), ("Threads", "threads")):
        print(row("Exporter: %s after %d probes in a row" % (what, figures["long_count"]), "%d" % last[key],
                  "%d (after %d)" % (early[key], figures["long_early"]),
                  "%.2f" % (last[key] / early[key]) if early[key] else "-", "the same",
                  yes_no(last[key] == early[key])))


def measure_scale_rows(build, args):
    """The scale rows at the sizes asked for; the watch of them runs the smaller of
    1,000 servers and the larger size."""
    if args.scale:
        sizes = tuple(sorted(int(n) for n in args.scale.split(",")))
    else:
        sizes = SMOKE_SCALE if args.smoke else SCALE_SIZES
    rounds = SMOKE_SCALE_ROUNDS if args.smoke else WATCH_ROUNDS
    return measure_scale(build, args.smoke, sizes, min(WATCH_SERVERS, sizes[-1]), rounds)


def print_family_rows(families, not_run):
    if families is None:
        print(row("One visit of [::1] (ms)", "not run: %s" % not_run, "-", "-", "-", "-"))
        print(row("Happy Eyeballs: a name whose IPv6 address is silent, its IPv4 one answering: the connect (ms)",
                  "not run: %s" % not_run, "-", "-", "-", "-"))
        return
    ratio = families["six"] / families["four"]
    print(row("One visit of [::1] (ms)", "%.1f" % families["six"], "%.1f (one of 127.0.0.1)" % families["four"],
              "%.3f" % ratio, "<= 1.01", yes_no(ratio <= 1.01)))
    # The attempt delay is a wait of 250 ms, which no wait on this machine ends sooner than `sleep` does.
    floor = families["sleep"] + families["four_connect"]
    print(row("Happy Eyeballs: a name whose IPv6 address is silent, its IPv4 one answering: the connect (ms)",
              "%.2f" % families["raced_connect"],
              "%.2f (a 250 ms wait here, %.2f, + one loopback connect, %.2f)" % (floor, families["sleep"],
                                                                                 families["four_connect"]),
              "%+.2f ms" % (families["raced_connect"] - floor), "<= the baseline + 0.2 ms",
              yes_no(families["raced_connect"] <= floor + 0.2)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="a build folder holding opscan and the bench_* programs")
    parser.add_argument("--smoke", action="store_true", help="run each benchmark once, briefly")
    parser.add_argument("--scale", help="the scale rows' two list sizes, SMALL,LARGE")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    servers = SCAN_ADDRESSES[:1] if args.smoke else SCAN_ADDRESSES
    repeats = 1 if args.smoke else 3
    lines = SMOKE_ALLOC_LINES if args.smoke else ALLOC_LINES

    try:
        parse = google_benchmark(os.path.join(build, "bench_event_line"), args.smoke)
        ours_lps = rate(parse, "BM_ParseEventLine", "items_per_second")
        sscanf_lps = rate(parse, "BM_SscanfBaseline", "items_per_second")

        loop = google_benchmark(os.path.join(build, "bench_receive_loop"), args.smoke)
        client_bps = rate(loop, "BM_ChatClientReceiveLoop/manual_time", "bytes_per_second")
        minimal_bps = rate(loop, "BM_MinimalReader/manual_time", "bytes_per_second")

        overhead = measure_scans(build, servers, repeats)
        reports, minimal_rss = measure_memory(build, servers, lines)
        parallel, parallel_reports = measure_parallel(build, args.smoke)
        whole_list = measure_whole_list(build, args.smoke)
        link, link_not_run = measure_link(build, args.smoke)
        watch = measure_watch(build, args.smoke)
        live = measure_live(build, args.smoke)
        exporter = measure_exporter(build, args.smoke)
        scale = measure_scale_rows(build, args)
        with tempfile.TemporaryDirectory(prefix="bench-families-") as folder:
            families, families_not_run = measure_families(build, args.smoke, folder)
    except (FamilyBenchError, BenchError, ParallelBenchError, LinkBenchError, ExporterBenchError, ScaleBenchError, OSError,
            subprocess.TimeoutExpired) as error:
        print("bench: %s" % error, file=sys.stderr)
        return 1

    mb = 1e6
    n = len(servers)
    counts = [report["allocations"] for _, _, report in reports]
    first_servers, first_lines, first = reports[0]
    last_servers, last_lines, last = reports[-1]
    if args.smoke:
        print("Smoke run: each benchmark once, briefly, with one server where the figure allows; "
              "these figures measure nothing.")
    print("| Figure | Measured | Baseline | Ratio | Target | Met? |")
    print("|---|---|---|---|---|---|")
    print(row("Event-line reading: ParseEventLine vs sscanf (lines/s)",
              "%.1f M" % (ours_lps / mb), "%.2f M" % (sscanf_lps / mb),
              "%.2f" % (ours_lps / sscanf_lps), ">= 5", yes_no(ours_lps >= 5 * sscanf_lps)))
    print(row("Receive loop, first byte to report, 50 MiB flood (MB/s)",
              "%.0f" % (client_bps / mb), "%.0f (minimal reader)" % (minimal_bps / mb),
              "%.2f" % (client_bps / minimal_bps), ">= 0.80", yes_no(client_bps >= 0.8 * minimal_bps)))
    for mode, label in (("tty", "output to a terminal"), ("file", "output redirected to a file")):
        ours, floor = overhead["opscan_" + mode], overhead["minimal_" + mode]
        print(row("Scan overhead per server, %s, %s (ms, wall minus 1000 ms pauses)" % (servers_text(n), label),
                  "%.2f" % ours, "%.2f (minimal scan)" % floor, "%.2f" % (ours / floor) if floor > 0 else "-",
                  "< 5 ms", yes_no(ours < 5.0)))
    print(row("Peak resident size of a whole scan, %s x %d lines (KiB)" % (servers_text(last_servers), last_lines),
              "%d" % last["peak_rss_kib"], "%d (minimal scan)" % minimal_rss,
              "%.2f" % (last["peak_rss_kib"] / minimal_rss), "-", "-"))
    print(row("Heap allocations over a scan, %s x %d lines" % (servers_text(last_servers), last_lines),
              "%d" % last["allocations"],
              "%d (%s x %d lines)" % (first["allocations"], servers_text(first_servers), first_lines),
              "%.2f" % (last["allocations"] / first["allocations"]) if first["allocations"] else "-",
              "same for any servers and lines", yes_no(len(set(counts)) == 1)))
    print_parallel_rows(parallel, parallel_reports)
    print_whole_list_rows(whole_list)
    print_link_rows(link, link_not_run)
    print_watch_rows(watch)
    print_live_rows(live)
    print_exporter_rows(exporter)
    print_scale_rows(scale)
    print_family_rows(families, families_not_run)
    print()
    print("Heap allocations by (servers, lines before the operator): " +
          ", ".join("(%d, %d): %d" % (group, n, report["allocations"]) for group, n, report in reports))
    return 0


if __name__ == "__main__":
    sys.exit(main())
