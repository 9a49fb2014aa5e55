"""Whole scans with visits in parallel beside one visit alone, the least a
scan of any number of servers can take when every visit overlaps.

The servers are one chatnet process serving a block of loopback addresses,
each listing an operator as soon as the join comes. A block where nothing
listens gives visits that are refused at once: those scans are all thread
start and connect, with no pause.
"""
import os
import select
import signal
import statistics
import subprocess
import tempfile
import time

import scan_runs

SERVING = ["127.77.2.%d" % i for i in range(1, 65)]
REFUSING = ["127.77.3.%d" % i for i in range(1, 65)]  # nothing listens there
READY_S = 10.0
STOP_S = 5.0
NETWORK_LIMIT_S = 900
FULL_ROUNDS = 5
FULL_IN_TURN_ROUNDS = 2  # nine seconds each
REFUSING_ROUNDS = 15
SMOKE_IN_TURN_SERVERS = 2


class ParallelBenchError(Exception):
    pass


def end_by_pid(process):
    """SIGTERM, then SIGKILL when the process lingers; gives its exit status."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=STOP_S)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=STOP_S)
    return process.returncode


class ChatnetOperators:
    """chatnet while the `with` block runs, ended by its pid: by default on every
    SERVING address, each listing an operator at once; or with the scenario
    given, writing its transcript to `transcript` when one is named."""

    def __init__(self, chatnet, scenario=None, transcript=None, port=None):
        self.chatnet = chatnet
        self.port = port  # chatnet's own default when None
        self.scenario = scenario or "".join("server %s\n  channel lobby\n    member the_operator 0012\n" % a
                                            for a in SERVING)
        self.transcript = transcript
        self.folder = tempfile.TemporaryDirectory(prefix="bench-chatnet-")
        self.process = None

    def __enter__(self):
        scenario = os.path.join(self.folder.name, "scenario.txt")
        with open(scenario, "w") as f:
            f.write(self.scenario)
        command = [self.chatnet, "--time-limit", str(NETWORK_LIMIT_S)]
        if self.port is not None:
            command += ["--port", str(self.port)]
        if self.transcript:
            command += ["--transcript", self.transcript]
        self.process = subprocess.Popen(command + [scenario],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + READY_S
        line = b""
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([self.process.stdout], [], [], 0.1)[0]:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    break
                line += chunk
        if not line.startswith(b"chatnet: ready"):
            self._stop()
            raise ParallelBenchError("chatnet did not start: %r %s" %
                                     (line, self.process.stderr.read().decode(errors="replace")))
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _stop(self):
        end_by_pid(self.process)
        self.process.stdout.close()
        self.process.stderr.close()
        self.folder.cleanup()


def scan_ms(opscan, servers, parallel, expect, env_extra=None, options=()):
    """One redirected scan; its wall time in ms, checked to report `expect` for every server."""
    command = [opscan] + (["-j", str(parallel)] if parallel else []) + list(options)
    env = dict(os.environ, OPSCAN_SERVERS=",".join(servers), **(env_extra or {}))
    for name in ("OPSCAN_LOG", "OPSCAN_PASSWORD", "OPSCAN_PARALLEL", "OPSCAN_TIMEOUT"):
        env.pop(name, None)
    run = scan_runs.run_redirected(command, env)
    if run.status != 0 or run.output.count(expect) != len(servers):
        raise ParallelBenchError("%s over %d servers: exit status %d, %d of them reported %r" %
                                 (" ".join(command), len(servers), run.status, run.output.count(expect), expect))
    return run.wall_s * 1000.0


def exit_report(build, servers, parallel, options=()):
    """Allocations and peak resident size of one scan, from the process itself: the
    rusage its parent gets counts the parent's pages copied by fork."""
    with tempfile.NamedTemporaryFile(prefix="bench-exit-report-") as report:
        scan_ms(os.path.join(build, "opscan"), servers, parallel, b" has ops according to ",
                 {"LD_PRELOAD": os.path.join(build, "bench", "libbench_exit_report.so"),
                  "BENCH_REPORT_FILE": report.name}, options)
        fields = dict(line.split() for line in open(report.name).read().splitlines())
    if set(fields) != {"allocations", "peak_rss_kib"}:
        raise ParallelBenchError("the exit-report shim wrote no report")
    return {key: int(value) for key, value in fields.items()}


def measure_parallel(build, smoke):
    """Median wall times (ms) of: one visit alone, nine (or two, smoke) in turn, 9 with -j 9,
    64 with -j 64, 64 refused with -j 64 and in turn, one refused; and the exit
    reports of one visit alone and of 64 with -j 64. Interleaved, so drift hits all alike."""
    opscan = os.path.join(build, "opscan")
    ops, refused = b" has ops according to ", b"Connection failed\n"
    in_turn = SERVING[:SMOKE_IN_TURN_SERVERS] if smoke else SERVING[:9]
    rounds, in_turn_rounds, refusing_rounds = (1, 1, 1) if smoke else (FULL_ROUNDS, FULL_IN_TURN_ROUNDS,
                                                                      REFUSING_ROUNDS)
    samples = {key: [] for key in ("alone", "in_turn", "parallel_9", "parallel_64", "parallel_64_trace",
                                   "refused_alone", "refused_64", "refused_64_in_turn")}
    trace = tempfile.NamedTemporaryFile(prefix="bench-trace-")  # each visit's transcript, written as a user would
    for _ in range(refusing_rounds):
        samples["refused_alone"].append(scan_ms(opscan, REFUSING[:1], 0, refused))
        samples["refused_64"].append(scan_ms(opscan, REFUSING, 64, refused))
        samples["refused_64_in_turn"].append(scan_ms(opscan, REFUSING, 0, refused))
    with ChatnetOperators(os.path.join(build, "chatnet")):
        for round_number in range(rounds):
            samples["alone"].append(scan_ms(opscan, SERVING[:1], 0, ops))
            samples["parallel_9"].append(scan_ms(opscan, SERVING[:9], 9, ops))
            samples["parallel_64"].append(scan_ms(opscan, SERVING, 64, ops))
            samples["parallel_64_trace"].append(scan_ms(opscan, SERVING, 64, ops, options=["--trace=" + trace.name]))
            if round_number < in_turn_rounds:
                samples["in_turn"].append(scan_ms(opscan, in_turn, 0, ops))
        reports = {"alone": exit_report(build, SERVING[:1], 0), "parallel_64": exit_report(build, SERVING, 64)}
    trace.close()
    figures = {key: statistics.median(values) for key, values in samples.items()}
    figures["in_turn_servers"] = len(in_turn)
    return figures, reports
