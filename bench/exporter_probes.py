"""The exporter measured: one /probe beside one direct visit of the same
server, 64 probes at once beside one, /metrics while 1,000 connections hold
half a request each, and what 10,000 probes in a row leave behind.

The servers are the chatnet block of parallel_scans (each lists an operator
at once); the long run probes a block where nothing listens, so that each
probe is a refused connect and the run takes seconds, not hours.
"""
import http.client
import os
import selectors
import socket
import statistics
import subprocess
import time

from parallel_scans import REFUSING, SERVING, ChatnetOperators, end_by_pid, scan_ms

PORT = 19612
ADDRESS = "127.0.0.1"
HALF_SENT_FROM = "127.77.5.1"  # the 1,000 idle connections
MEASURED_FROM = "127.77.5.2"   # the request that is timed, from another address
READY_S = 10.0
ANSWER_S = 30.0


class ExporterBenchError(Exception):
    pass


class Exporter:
    """opscan --listen while the `with` block runs, ended by its pid."""

    def __init__(self, build, servers, options=(), port=PORT):
        self.command = [os.path.join(build, "opscan"), "--listen=%s:%d" % (ADDRESS, port), "-s", ",".join(servers)]
        self.command += list(options)
        self.process = None

    def __enter__(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("OPSCAN_")}
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env)
        line = self.process.stderr.readline()
        if b"exporter listening on" not in line:
            end_by_pid(self.process)
            raise ExporterBenchError("the exporter did not start: %r" % line)
        return self

    def __exit__(self, *exc):
        status = end_by_pid(self.process)
        self.process.stderr.close()
        if status != 0 and exc[0] is None:
            raise ExporterBenchError("the exporter ended with %d after SIGTERM" % status)
        return False

    def status(self):
        """{VmRSS, VmHWM (KiB), Threads, descriptors} of the process now."""
        fields = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM", "Threads"):
                    fields[key] = int(value.split()[0])
        fields["descriptors"] = len(os.listdir("/proc/%d/fd" % self.process.pid))
        return fields


def get(path, source=None):
    """(status, seconds) of one GET on a connection of its own."""
    connection = http.client.HTTPConnection(ADDRESS, PORT, timeout=ANSWER_S,
                                            source_address=(source, 0) if source else None)
    started = time.perf_counter()
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        return response.status, time.perf_counter() - started
    finally:
        connection.close()


def curl_ms(targets):
    """Wall ms of one curl that asks every target's /probe, start-up and exit included, as a direct
    visit's figure includes its process's."""
    command = ["curl", "--silent", "--parallel", "--parallel-immediate", "--parallel-max", str(len(targets)),
               "--write-out", "%{http_code}\\n"]
    for target in targets:
        command += ["http://%s:%d/probe?target=%s&channel=lobby" % (ADDRESS, PORT, target), "--output", "/dev/null"]
    started = time.perf_counter()
    done = subprocess.run(command, capture_output=True, timeout=ANSWER_S)
    took = (time.perf_counter() - started) * 1000.0
    codes = done.stdout.decode().split()
    if done.returncode != 0 or codes != ["200"] * len(targets):
        raise ExporterBenchError("curl of %d probes: exit status %d, statuses %s" % (len(targets), done.returncode,
                                                                                   sorted(set(codes))))
    return took


def answer_end(data):
    """The length of the whole answer at the head of data (headers and body), or None while it is short."""
    head, sep, _ = data.partition(b"\r\n\r\n")
    if not sep:
        return None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            whole = len(head) + len(sep) + int(value)
            return whole if len(data) >= whole else None
    raise ExporterBenchError("an answer without Content-Length: %r" % head)


def at_once_ms(targets, port=PORT):
    """Ms from the first connect to the last whole answer, every target's /probe asked at once, each on a
    connection of its own. The client only connects, sends and reads, so that one probe and 64 carry
    the same work per request; a curl process for 64 also sets up and tears down 64 transfers one after
    another, before the first request and after the last answer."""
    ask = "GET /probe?target=%s&channel=lobby HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n\r\n"
    asked_at = port
    chooser = selectors.DefaultSelector()
    started = time.perf_counter()
    for target in targets:
        connection = socket.socket()
        connection.setblocking(False)
        connection.connect_ex((ADDRESS, asked_at))
        chooser.register(connection, selectors.EVENT_WRITE, [(ask % (target, ADDRESS, asked_at)).encode(), b""])
    waiting = len(targets)
    deadline = started + ANSWER_S
    try:
        while waiting:
            ready = chooser.select(deadline - time.perf_counter())
            if not ready:
                raise ExporterBenchError("%d of %d probes unanswered after %d s" % (waiting, len(targets), ANSWER_S))
            for key, events in ready:
                connection, state = key.fileobj, key.data
                if events & selectors.EVENT_WRITE:
                    connection.sendall(state[0])  # a few dozen bytes: the socket's buffer takes them whole
                    chooser.modify(connection, selectors.EVENT_READ, state)
                    continue
                chunk = connection.recv(65536)
                state[1] += chunk
                if answer_end(state[1]) is None:
                    if chunk:
                        continue
                    raise ExporterBenchError("a probe of %d at once: closed after %r" % (len(targets), state[1][:80]))
                if not state[1].startswith(b"HTTP/1.1 200 "):
                    raise ExporterBenchError("a probe of %d at once: %r" % (len(targets), state[1][:80]))
                chooser.unregister(connection)
                connection.close()
                waiting -= 1
        return (time.perf_counter() - started) * 1000.0
    except OSError as error:
        raise ExporterBenchError("%d probes at once: %s" % (len(targets), error))
    finally:
        for key in list(chooser.get_map().values()):
            key.fileobj.close()
        chooser.close()


def measure_probes(build, rounds):
    """One probe by curl, one direct visit, one probe and 64 at once by the same client (medians,
    interleaved) and the peak resident size."""
    samples = {"probe": [], "direct": [], "alone": [], "at_once": []}
    with ChatnetOperators(os.path.join(build, "chatnet")):
        with Exporter(build, SERVING, ["-j", "64"]) as exporter:
            for _ in range(rounds):
                samples["direct"].append(scan_ms(os.path.join(build, "opscan"), SERVING[:1], 0, b'"operator"',
                                                 options=["--json", "lobby"]))
                samples["probe"].append(curl_ms(SERVING[:1]))
                samples["alone"].append(at_once_ms(SERVING[:1]))
                samples["at_once"].append(at_once_ms(SERVING))
            peak = exporter.status()["VmHWM"]
    figures = {key: statistics.median(values) for key, values in samples.items()}
    figures["peak_rss_kib"] = peak
    return figures


def measure_history(build, rounds):
    """Median ms of one /probe by the same client from an exporter that keeps the recent probes (the
    default) and from one that keeps none, interleaved."""
    samples = {"on": [], "off": []}
    with ChatnetOperators(os.path.join(build, "chatnet")):
        with Exporter(build, SERVING[:1]), Exporter(build, SERVING[:1], ["--history-limit=0"], PORT + 1):
            for _ in range(rounds):
                samples["on"].append(at_once_ms(SERVING[:1]))
                samples["off"].append(at_once_ms(SERVING[:1], PORT + 1))
    return statistics.median(samples["on"]), statistics.median(samples["off"])


def metrics_beside_half_sent(build, idle, rounds):
    """Median ms of /metrics from another address while `idle` connections each sent half a request."""
    held = []
    with Exporter(build, SERVING[:1]):
        try:
            for _ in range(idle):
                s = socket.socket()
                s.bind((HALF_SENT_FROM, 0))
                s.settimeout(2.0)
                try:
                    s.connect((ADDRESS, PORT))
                    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: opscan\r\n")  # and never the blank line
                except OSError:
                    pass
                held.append(s)
            time.sleep(0.2)
            times = []
            for _ in range(rounds):
                status, seconds = get("/metrics", MEASURED_FROM)
                if status != 200:
                    raise ExporterBenchError("/metrics beside half-sent requests: status %d" % status)
                times.append(seconds * 1000.0)
        finally:
            for s in held:
                s.close()
    return statistics.median(times)


def settled(exporter, seconds=2.0):
    """The process's figures once its connection threads are gone (each ends when its connection does)."""
    deadline = time.monotonic() + seconds
    last = exporter.status()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = exporter.status()
        if now == last:
            return now
        last = now
    return last


def long_run(build, count, early):
    """The process's figures after the `early`-th and after the last of `count` probes in a row."""
    with Exporter(build, REFUSING[:1]) as exporter:
        for i in range(1, count + 1):
            status, _ = get("/probe?target=%s&channel=lobby" % REFUSING[0])
            if status != 200:
                raise ExporterBenchError("probe %d of %d: status %d" % (i, count, status))
            if i == early:
                after_early = settled(exporter)
        after_last = settled(exporter)
    return after_early, after_last


def measure_exporter(build, smoke):
    figures = measure_probes(build, 1 if smoke else 5)
    figures["idle_connections"] = 50 if smoke else 1000
    figures["metrics_ms"] = metrics_beside_half_sent(build, figures["idle_connections"], 1 if smoke else 9)
    figures["history_on"], figures["history_off"] = measure_history(build, 1 if smoke else 9)
    figures["long_count"], figures["long_early"] = (200, 20) if smoke else (10000, 1000)
    figures["early"], figures["last"] = long_run(build, figures["long_count"], figures["long_early"])
    return figures
