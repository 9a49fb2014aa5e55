"""The metrics proven with Debian's own Prometheus programs: promtool's
checker and linter on every result kind and hostile names, node_exporter's
textfile collector serving an -o file, a Prometheus server scraping it and
answering a query, and a reader that never sees half a file."""

import json
import os
import re
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from chat_network import start_network
from loopback_ports import free_port
from opscan_runs import RedirectedRun, run_redirected
from real_tools import http_get, start_server, wait_until
from scenarios import MONITORED
from test_json import EVERY_RESULT

PROMTOOL = "/usr/bin/promtool"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PROMETHEUS = "/usr/bin/prometheus"

# What a server may send as a name, and a channel a user may type.
HOSTILE_CHANNEL = 'lo\\"b\\\\by|'  # as a scenario's quoted word
HOSTILE_NAMES = ['q\\"uo\\"te', "back\\\\slash", "pi|pe", "esc\\x1b[2J", "\\xff\\xfe", "cut\\xc3",
                 "c1\\xc2\\x9b", "bidi\\xe2\\x80\\xaeevil", "\\x01\\x7f"]
HOSTILE = "".join("server %%%d\n  channel %s\n    member %s 0012\n" % (n + 1, '"%s"' % HOSTILE_CHANNEL,
                                                                      '"%s"' % name)
                  for n, name in enumerate(HOSTILE_NAMES))
HOSTILE_CHANNEL_TYPED = 'lo"b\\by|'

_LABEL = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')


def samples(text, name):
    """{((label, escaped value), ...) sorted: value} of the samples of one metric."""
    found = {}
    for line in text.splitlines():
        if line.startswith(name + "{"):
            labels, value = line[len(name):].rsplit(" ", 1)
            found[tuple(sorted(_LABEL.findall(labels)))] = value
    return found


def label(key, name):
    return dict(key)[name]


def promtool_check(test_case, text):
    run = subprocess.run([PROMTOOL, "check", "metrics"], input=text.encode("utf-8", "surrogateescape"),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    test_case.assertEqual((0, b""), (run.returncode, run.stdout), "promtool on:\n%s" % text[:4000])


def scan(test_case, servers, channel="lobby", settings=None, args=()):
    status, out, err = run_redirected(test_case, settings or {}, b"",
                                      ["--format=prometheus", "-t", "1", "-j", "9", "-s", servers] + list(args) +
                                      [channel])
    test_case.assertEqual((0, ""), (status, err))
    return out.encode("latin-1").decode("utf-8")


class Promtool(unittest.TestCase):
    def test_every_result_kind_and_hostile_names_pass_the_checker_and_the_linter(self):
        every = start_network(self, EVERY_RESULT)
        hostile = start_network(self, HOSTILE)
        a = every.addr
        entries = [a(1), "%s:%d" % (a(2), free_port()), "no-such-host.invalid"] + [a(n) for n in range(3, 10)]
        texts = [
            scan(self, ",".join(entries)),
            scan(self, hostile.servers(*range(1, 10)), channel=HOSTILE_CHANNEL_TYPED),
            # In turn, the silent server holds the scan to its limit: the next is never begun.
            scan(self, every.servers(9, 1), args=["-j", "1", "-m", "0.5"]),
        ]
        kinds = set()
        for text in texts:
            with self.subTest(text[:0] or len(text)):
                promtool_check(self, text)
                self.assertFalse(any(ord(c) < 0x20 and c != "\n" for c in text))
                kinds |= {label(key, "result") for key, value in samples(text, "opscan_result").items()
                          if value == "1"}
        # Every kind's sample is written for every server; each of these is 1
        # somewhere. A logon too long to send is refused at start now, so no
        # scan ends as logon_failed: prometheus_metrics_test sets that record.
        self.assertEqual({"operator", "no_operator", "unreachable", "channel_full", "channel_missing",
                          "channel_restricted", "error", "unhandled_event", "timeout", "not_visited"}, kinds)
        # A server never visited is neither up nor down.
        self.assertEqual([a(9)], [label(key, "server") for key in samples(texts[2], "opscan_up")])
        users = [label(key, "user") for key in samples(texts[1], "opscan_operator_info")]
        self.assertEqual(len(HOSTILE_NAMES), len(users), users)
        self.assertIn('q\\"uo\\"te', users)
        self.assertIn("back\\\\slash", users)
        self.assertIn("\ufffd\ufffd", users)
        self.assertIn('channel="lo\\"b\\\\by|"', texts[1])


# Alice is operator on %1 for two visits, then bob; %2 is down throughout.
CHANGING = ("server %1\n  channel lobby\n    member alice 0012\n  logon\n  join\n  answer\n  close\n"
            "from connection 3\n  channel lobby\n    member bob 0012\n  logon\n  join\n  answer\n  close\n"
            "server %2 down\n")


class Watched(unittest.TestCase):
    def test_the_file_is_replaced_after_every_round_with_counters_since_the_start(self):
        network = start_network(self, CHANGING)
        folder = tempfile.TemporaryDirectory(prefix="monitors-watch-")
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "opscan.prom")
        run = RedirectedRun(self, {}, args=["--format=prometheus", "--watch=1", "--count=3", "-j", "2", "-s",
                                            network.servers(1, 2), "-o", path, "lobby"])
        seen_rounds = []
        deadline = time.monotonic() + 30
        while run.process.poll() is None and time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    rounds = list(samples(f.read(), "opscan_rounds_total").values())
                if rounds and (not seen_rounds or seen_rounds[-1] != rounds):
                    seen_rounds.append(rounds)
            time.sleep(0.05)
        status, out, err = run.finish()
        self.assertEqual((0, "", ""), (status, out, err))
        with open(path, encoding="utf-8") as f:
            text = f.read()
        promtool_check(self, text)
        self.assertEqual(["opscan.prom"], os.listdir(folder.name))
        last = list(samples(text, "opscan_rounds_total").values())
        if seen_rounds[-1:] != [last]:
            seen_rounds.append(last)  # the last round ends the watch at once
        self.assertEqual([["1"], ["2"], ["3"]], seen_rounds)  # each round replaced the file, none twice
        visits = {(label(key, "server"), label(key, "result")): value
                  for key, value in samples(text, "opscan_visits_total").items() if value != "0"}
        self.assertEqual({(network.addr(1), "operator"): "3", (network.addr(2), "unreachable"): "3"}, visits)
        # The gauges describe the last round only.
        self.assertEqual(["bob"], [label(key, "user") for key in samples(text, "opscan_operator_info")])


class ScrapedByTheRealServers(unittest.TestCase):
    def test_node_exporter_serves_the_file_and_prometheus_answers_a_query(self):
        network = start_network(self, MONITORED)
        folder = tempfile.TemporaryDirectory(prefix="monitors-prometheus-")
        self.addCleanup(folder.cleanup)
        d = folder.name
        textfiles = os.path.join(d, "textfiles")
        os.mkdir(textfiles)
        servers = network.servers(1, 2, 3)
        out = scan(self, servers, args=["-o", os.path.join(textfiles, "opscan.prom")])
        self.assertEqual("", out)
        with open(os.path.join(textfiles, "opscan.prom"), encoding="utf-8") as f:
            written = f.read()
        self.assertEqual(["opscan.prom"], os.listdir(textfiles))
        expected = {network.addr(1): "1", network.addr(2): "1", network.addr(3): "0"}

        exporter_port = free_port()
        exporter_log = os.path.join(d, "node_exporter.log")
        exporter = start_server(self, [NODE_EXPORTER, "--web.listen-address=127.0.0.1:%d" % exporter_port,
                                       "--collector.disable-defaults", "--collector.textfile",
                                       "--collector.textfile.directory=" + textfiles], exporter_log)
        url = "http://127.0.0.1:%d/metrics" % exporter_port
        served = wait_until(lambda: http_get(url), "node_exporter's /metrics", process=exporter, log_path=exporter_log)
        self.assertIn("node_textfile_scrape_error 0\n", served)
        self.assertEqual(samples(written, "opscan_operator_present"), samples(served, "opscan_operator_present"))
        self.assertEqual(samples(written, "opscan_result"), samples(served, "opscan_result"))

        prometheus_port = free_port()
        config = os.path.join(d, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                    "      - targets: ['127.0.0.1:%d']\n" % exporter_port)
        prometheus_log = os.path.join(d, "prometheus.log")
        prometheus = start_server(self, [PROMETHEUS, "--config.file=" + config,
                                         "--storage.tsdb.path=" + os.path.join(d, "data"),
                                         "--web.listen-address=127.0.0.1:%d" % prometheus_port], prometheus_log)
        query = "http://127.0.0.1:%d/api/v1/query?%s" % (
            prometheus_port, urllib.parse.urlencode({"query": "opscan_operator_present"}))

        def answered():
            body = http_get(query)
            if body is None:
                return None
            result = json.loads(body)["data"]["result"]
            return result if len(result) == len(expected) else None

        result = wait_until(answered, "a query answer with every server", process=prometheus,
                            log_path=prometheus_log)
        self.assertEqual(expected, {r["metric"]["server"]: r["value"][1] for r in result})
        for r in result:
            self.assertEqual("lobby", r["metric"]["channel"])


class WholeFilesOnly(unittest.TestCase):
    SCANS = 40

    def test_a_reader_in_a_tight_loop_never_sees_part_of_a_file(self):
        network = start_network(self, "".join("server %%%d down\n" % n for n in range(1, 10)))
        folder = tempfile.TemporaryDirectory(prefix="monitors-replace-")
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "opscan.prom")
        lists = [network.servers(1, 2), network.servers(*range(1, 10))]  # two sizes of file
        with open(path, "w") as f:
            f.write("# an old file\n")
        seen = {"reads": 0, "bad": [], "sizes": set()}
        stop = threading.Event()

        def read_in_a_loop():
            deadline = time.monotonic() + 120
            while not stop.is_set() and time.monotonic() < deadline:
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8")
                seen["reads"] += 1
                if text == "# an old file\n":
                    continue
                lines = text.split("\n")
                whole = (text.startswith("# HELP opscan_up ") and lines[-1] == "" and
                         lines[-2].startswith("opscan_scan_timestamp_seconds{"))
                if not whole:
                    seen["bad"].append(text)
                seen["sizes"].add(len(lines))

        reader = threading.Thread(target=read_in_a_loop)
        reader.start()
        try:
            for i in range(self.SCANS):
                scan(self, lists[i % 2], args=["-o", path])
        finally:
            stop.set()
            reader.join(timeout=130)
        self.assertEqual([], seen["bad"][:1])
        self.assertEqual(2, len(seen["sizes"]), "the reader saw both files")
        self.assertGreater(seen["reads"], self.SCANS)
        self.assertEqual(["opscan.prom"], os.listdir(folder.name))  # no temporary file left
