"""The shipped alert rules (contrib/prometheus/): promtool checks them and
runs their unit tests, then the real chain runs them end to end. opscan
watches a chat network in which an operator leaves and comes back, writing
its metrics file after every round; node_exporter's textfile collector
serves it; Prometheus scrapes it and evaluates the shipped rules (their
for: durations shortened); Debian's Alertmanager sends what fires to a
webhook receiver in this test, which must get the alert with its server
and channel, then the resolved notice."""

import http.server
import json
import os
import re
import subprocess
import threading
import time
import unittest

from chat_network import start_network
from loopback_ports import free_port
from opscan_runs import RedirectedRun
from real_tools import http_get, start_server, temporary_folder, wait_until

PROMTOOL = "/usr/bin/promtool"
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PROMETHEUS = "/usr/bin/prometheus"
ALERTMANAGER = "/usr/bin/prometheus-alertmanager"
CONTRIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib", "prometheus")
RULES = os.path.join(CONTRIB, "opscan-alerts.yml")
RULE_TESTS = os.path.join(CONTRIB, "opscan-alerts.test.yml")

SHORT_FOR = "2s"
LEAVES_MS, RETURNS_MS = 6000, 30000  # the firing notice must come well inside the gap


def answering(member):
    """A phase that lists one member in lobby, then closes."""
    return "  channel lobby\n    member %s\n  logon\n  join\n  answer\n  close\n" % member


# alice is operator on %1, leaves, comes back; dave stays on %2; %3 is down.
SCENARIO = ("server %1\n" + answering("alice 0012") + "from ms %d\n" % LEAVES_MS + answering("bob 0000") +
            "from ms %d\n" % RETURNS_MS + answering("alice 0012") + "server %2\n" + answering("dave 0002") +
            "server %3 down\n")


def promtool(*args):
    return subprocess.run([PROMTOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                          cwd=CONTRIB)


class ShippedRules(unittest.TestCase):
    def test_promtool_checks_the_rules_and_passes_their_unit_tests(self):
        checked = promtool("check", "rules", RULES)
        self.assertEqual(0, checked.returncode, checked.stdout.decode())
        self.assertIn(b"SUCCESS: 8 rules found", checked.stdout)
        tested = promtool("test", "rules", RULE_TESTS)
        self.assertEqual(0, tested.returncode, tested.stdout.decode())

    def test_each_alert_has_a_test_that_fires_it_and_one_that_does_not(self):
        with open(RULES) as f:
            alerts = set(re.findall(r"^\s*- alert: (\w+)$", f.read(), re.M))
        self.assertEqual(8, len(alerts), alerts)
        with open(RULE_TESTS) as f:
            tests = f.read()
        for alert in alerts:
            with self.subTest(alert):
                blocks = re.findall(r"alertname: %s\n\s+exp_alerts:(.*?)(?=\n\s+- eval_time|\n\n|\Z)" % alert, tests,
                                    re.S)
                self.assertIn(" []", [b[:3] for b in blocks], "a case where it must not fire")
                self.assertTrue(any("exp_labels" in b for b in blocks), "a case where it fires")


class Webhook:
    """Alertmanager's webhook receiver: keeps every notice posted to it."""

    def __init__(self, test_case):
        self.notices = []
        self.lock = threading.Lock()
        webhook = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with webhook.lock:
                    webhook.notices.append(json.loads(body))
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1})
        thread.start()

        def stop():
            self.server.shutdown()
            self.server.server_close()
            thread.join(timeout=10)

        test_case.addCleanup(stop)

    def alerts(self):
        """(status, labels) of every alert in every notice so far."""
        with self.lock:
            return [(alert["status"], alert["labels"]) for notice in self.notices for alert in notice["alerts"]]

    def find(self, status, **labels):
        return [found for found in self.alerts()
                if found[0] == status and all(found[1].get(k) == v for k, v in labels.items())]


class AlertsEndToEnd(unittest.TestCase):
    def test_an_operator_who_leaves_is_alerted_and_resolved_through_alertmanager(self):
        started = time.monotonic()
        network = start_network(self, SCENARIO, time_limit=120)
        a = network.addr
        d = temporary_folder(self, "monitors-alerts-")
        textfiles = os.path.join(d, "textfiles")
        os.mkdir(textfiles)
        RedirectedRun(self, {}, args=["--format=prometheus", "--watch=1", "-j", "3", "-t", "2", "-s",
                                      network.servers(1, 2, 3), "-o", os.path.join(textfiles, "opscan.prom"),
                                      "lobby"])

        webhook = Webhook(self)
        alertmanager_port = free_port()
        with open(os.path.join(d, "alertmanager.yml"), "w") as f:
            f.write("route:\n  receiver: test\n  group_by: [alertname, server, channel]\n"
                    "  group_wait: 1s\n  group_interval: 1s\n  repeat_interval: 1h\n"
                    "receivers:\n  - name: test\n    webhook_configs:\n"
                    "      - url: http://127.0.0.1:%d/\n        send_resolved: true\n" % webhook.port)
        alertmanager_log = os.path.join(d, "alertmanager.log")
        alertmanager = start_server(self, [ALERTMANAGER, "--config.file=" + os.path.join(d, "alertmanager.yml"),
                                           "--storage.path=" + os.path.join(d, "alertmanager"),
                                           "--web.listen-address=127.0.0.1:%d" % alertmanager_port,
                                           "--cluster.listen-address="], alertmanager_log)

        exporter_port = free_port()
        exporter_log = os.path.join(d, "node_exporter.log")
        start_server(self, [NODE_EXPORTER, "--web.listen-address=127.0.0.1:%d" % exporter_port,
                            "--collector.disable-defaults", "--collector.textfile",
                            "--collector.textfile.directory=" + textfiles], exporter_log)

        # Scraped from its first round on, so that the metrics are never absent.
        wait_until(lambda: os.path.exists(os.path.join(textfiles, "opscan.prom")), "the first round's file")
        # The shipped rules as they are, but for the durations a test can wait.
        with open(RULES) as f:
            rules = re.sub(r"^(\s+for:) \S+$", r"\1 " + SHORT_FOR, f.read(), flags=re.M)
        with open(os.path.join(d, "rules.yml"), "w") as f:
            f.write(rules)
        prometheus_port = free_port()
        with open(os.path.join(d, "prometheus.yml"), "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "rule_files: [rules.yml]\n"
                    "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets: ['127.0.0.1:%d']\n"
                    "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                    "      - targets: ['127.0.0.1:%d']\n" % (alertmanager_port, exporter_port))
        prometheus_log = os.path.join(d, "prometheus.log")
        prometheus = start_server(self, [PROMETHEUS, "--config.file=" + os.path.join(d, "prometheus.yml"),
                                         "--storage.tsdb.path=" + os.path.join(d, "data"),
                                         "--rules.alert.resend-delay=1s",
                                         "--web.listen-address=127.0.0.1:%d" % prometheus_port], prometheus_log)
        wait_until(lambda: http_get("http://127.0.0.1:%d/-/ready" % prometheus_port), "Prometheus ready",
                   seconds=60, process=prometheus, log_path=prometheus_log)

        missing = {"alertname": "OpscanOperatorMissing", "server": a(1), "channel": "lobby"}
        wait_until(lambda: webhook.find("firing", **missing), "the firing notice for %s" % a(1),
                   seconds=RETURNS_MS / 1000 + 5, process=alertmanager, log_path=alertmanager_log)
        self.assertLess(time.monotonic() - started, RETURNS_MS / 1000, "it fired while alice was away")
        wait_until(lambda: webhook.find("firing", alertname="OpscanServerDown", server=a(3), channel="lobby"),
                   "the server-down notice for %s" % a(3), seconds=30, process=alertmanager,
                   log_path=alertmanager_log)
        wait_until(lambda: webhook.find("resolved", **missing), "the resolved notice for %s" % a(1), seconds=60,
                   process=alertmanager, log_path=alertmanager_log)
        self.assertGreaterEqual(time.monotonic() - started, RETURNS_MS / 1000, "resolved once alice was back")
        fired = {(labels["alertname"], labels.get("server")) for _, labels in webhook.alerts()}
        # dave never left %2, and %3 is down, not without an operator. The
        # windows keep their hour, which holds only this test's half minute:
        # had Prometheus seen alice before she left, her server is also often
        # without an operator in it.
        fired.discard(("OpscanOperatorOftenMissing", a(1)))
        self.assertEqual({("OpscanOperatorMissing", a(1)), ("OpscanServerDown", a(3))}, fired)
        labels = webhook.find("firing", **missing)[0][1]
        self.assertEqual(("warning", "node"), (labels["severity"], labels["job"]))


if __name__ == "__main__":
    unittest.main()
