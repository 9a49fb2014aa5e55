"""The exporter proven with the real programs: a Prometheus server scraping
it with the shipped multi-target configuration (plain HTTP with two
exporters, then TLS with basic auth and a wrong password), promtool on
/probe for every result kind and hostile names and on /metrics, every HTTP
status it answers with, reloads, the drain on SIGTERM and its usage errors."""

import ctypes
import http.client
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import e2e_config
from chat_network import start_network
from exporter_runs import Exporter
from loopback_ports import free_port
from real_tools import http_get, start_server, wait_until
from scenarios import MONITORED
from test_json import EVERY_RESULT
from test_prometheus import HOSTILE, HOSTILE_CHANNEL_TYPED, HOSTILE_NAMES, PROMETHEUS, label, promtool_check, samples

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SCRAPE_CONFIG = os.path.join(ROOT, "contrib", "prometheus", "scrape-exporter.yml")
METRICS_TYPE = "text/plain; version=0.0.4; charset=utf-8"
SHIPPED_ADDRESS = "127.0.0.1:9612"

# MONITORED's servers: what a probe of each says.
OPERATOR_PRESENT = {1: "1", 2: "1", 3: "0", 4: "0", 5: "0"}
PROBE_SUCCESS = {1: "1", 2: "1", 3: "0", 4: "1", 5: "0"}  # down, and silent to the time limit


def probe_path(target, channel=None, **more):
    query = [("target", target)] + ([("channel", channel)] if channel is not None else []) + list(more.items())
    return "/probe?" + urllib.parse.urlencode(query)


def bcrypt(password, cost=5):
    libcrypt = ctypes.CDLL("libcrypt.so.1")
    libcrypt.crypt_gensalt.restype = ctypes.c_char_p
    libcrypt.crypt.restype = ctypes.c_char_p
    salt = libcrypt.crypt_gensalt(b"$2b$", cost, None, 0)
    return libcrypt.crypt(password.encode(), salt).decode()


def openssl(folder, *args):
    subprocess.run(["openssl"] + list(args), cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def sign_certificate(folder, name):
    """name.pem signed by the test CA for name.csr's key, with a serial of its own each time."""
    openssl(folder, "x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext")


def make_certificates(folder):
    """A CA, two server certificates for 127.0.0.1 (server, and renewed with a key of its own) and a client
    certificate, made now, kept nowhere else."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl(folder, "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=opscan test CA")
    for name, extension in (("server", "subjectAltName=IP:127.0.0.1"), ("renewed", "subjectAltName=IP:127.0.0.1"),
                            ("client", "extendedKeyUsage=clientAuth")):
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write(extension + "\n")
        openssl(folder, "req", *ec, "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name)
        sign_certificate(folder, name)


def web_config(test_case, text):
    """A web configuration file of text, beside certificates made for the test: (folder, path)."""
    folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-web-")
    test_case.addCleanup(folder.cleanup)
    make_certificates(folder.name)
    path = os.path.join(folder.name, "web.yml")
    with open(path, "w") as f:
        f.write(text)
    return folder.name, path


def yaml_scalar(text):
    """An IPv6 address's brackets would read as a YAML list: quoted."""
    return "'%s'" % text if text.startswith("[") else text


def shipped_job(targets, exporter_address, job_name="opscan", extra=""):
    """The shipped scrape configuration's job, with these targets and this exporter, and keys added to the job."""
    with open(SCRAPE_CONFIG) as f:
        text = f.read()
    job = text[text.index("  - job_name: opscan\n"):]
    job = re.sub(r"(      - targets:\n)(          - .*\n)+",
                 lambda m: m.group(1) + "".join("          - %s\n" % yaml_scalar(t) for t in targets), job)
    job = job.replace("job_name: opscan\n", "job_name: %s\n%s" % (job_name, extra))
    assert SHIPPED_ADDRESS in job
    return job.replace(SHIPPED_ADDRESS, yaml_scalar(exporter_address))


class WithPrometheus(unittest.TestCase):
    def start_prometheus(self, jobs):
        folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-prometheus-")
        self.addCleanup(folder.cleanup)
        config = os.path.join(folder.name, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 3s\n  scrape_timeout: 3s\nscrape_configs:\n" + "".join(jobs))
        check = subprocess.run(["/usr/bin/promtool", "check", "config", config], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(0, check.returncode, check.stdout)
        self.port = free_port()
        self.log = os.path.join(folder.name, "prometheus.log")
        self.prometheus = start_server(self, [PROMETHEUS, "--config.file=" + config,
                                              "--storage.tsdb.path=" + os.path.join(folder.name, "data"),
                                              "--web.listen-address=127.0.0.1:%d" % self.port], self.log)

    def query(self, expression, count):
        """{(job, instance): value} once the query answers with count series."""
        url = "http://127.0.0.1:%d/api/v1/query?%s" % (self.port, urllib.parse.urlencode({"query": expression}))

        def answered():
            body = http_get(url)
            result = json.loads(body)["data"]["result"] if body else []
            return result if len(result) == count else None

        result = wait_until(answered, "%d series of %s" % (count, expression), process=self.prometheus,
                            log_path=self.log)
        return {(r["metric"]["job"], r["metric"]["instance"]): r["value"][1] for r in result}

    def expect_per_instance(self, network, jobs):
        """jobs: {job: [server numbers]}; the probes' two answers per instance, as Prometheus has them."""
        count = sum(len(numbers) for numbers in jobs.values())
        for name, expected in (("opscan_operator_present", OPERATOR_PRESENT), ("opscan_probe_success", PROBE_SUCCESS)):
            got = self.query(name, count)
            want = {(job, network.addr(n)): expected[n] for job, numbers in jobs.items() for n in numbers}
            self.assertEqual(want, got, name)


class ScrapedByPrometheus(WithPrometheus):
    def test_the_shipped_configuration_over_plain_http_with_two_exporters(self):
        network = start_network(self, MONITORED)
        near = Exporter(self, ["-s", network.servers(1, 2, 3)])
        far = Exporter(self, ["-s", network.servers(4, 5)])
        self.start_prometheus([shipped_job([network.addr(n) for n in (1, 2, 3)], near.address),
                               shipped_job([network.addr(n) for n in (4, 5)], far.address, "opscan_far")])
        self.expect_per_instance(network, {"opscan": [1, 2, 3], "opscan_far": [4, 5]})
        up = self.query("up", 5)
        self.assertEqual({"1"}, set(up.values()))
        # The README shows the shipped file as it is.
        with open(SCRAPE_CONFIG) as f:
            shipped = "".join(("    " + line if line.strip() else line) for line in f)
        with open(os.path.join(ROOT, "README.md")) as f:
            self.assertIn(shipped, f.read())

    def test_tls_with_basic_auth_and_a_wrong_password(self):
        network = start_network(self, MONITORED)
        folder, web = web_config(self, "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n"
                                       "basic_auth_users:\n  prometheus: %s\n" % bcrypt("s3cret pass"))
        exporter = Exporter(self, ["--web-config=" + web, "-s", network.servers(1, 2, 3, 4, 5)])
        self.assertIn("exporter listening on https://", exporter.stderr())
        targets = [network.addr(n) for n in range(1, 6)]
        auth = ("    scheme: https\n    tls_config:\n      ca_file: %s\n"
                "    basic_auth:\n      username: prometheus\n      password: '%%s'\n" % os.path.join(folder, "ca.pem"))
        self.start_prometheus([shipped_job(targets, exporter.address, extra=auth % "s3cret pass"),
                               shipped_job(targets[:2], exporter.address, "opscan_wrong", auth % "wrong")])
        self.expect_per_instance(network, {"opscan": [1, 2, 3, 4, 5]})
        up = self.query("up", 7)
        self.assertEqual({("opscan", t): "1" for t in targets} | {("opscan_wrong", t): "0" for t in targets[:2]}, up)


BOTH_FAMILIES = """
server [::1]
  channel lobby
    member alice 0012
server %1
  channel lobby
    member bob 0002
"""


def free_ipv6_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
        s.bind(("::1", 0))
        return s.getsockname()[1]


class ScrapedOverIpv6(WithPrometheus):
    def start_network(self):
        port = free_ipv6_port()
        network = start_network(self, BOTH_FAMILIES, port=port)
        return ["[::1]:%d" % port, "%s:%d" % (network.addr(1), port)]

    def present(self, count):
        return self.query("opscan_operator_present", count)

    def test_an_exporter_on_ipv6_loopback_probes_ipv6_targets_through_the_relabelling(self):
        targets = self.start_network()
        exporter = Exporter(self, ["-s", ",".join(targets)], host="::1", port=free_ipv6_port())
        self.start_prometheus([shipped_job(targets, exporter.address)])
        self.assertEqual({("opscan", t): "1" for t in targets}, self.present(2))
        status, _, body = exporter.get(probe_path(targets[0], "lobby"))
        self.assertEqual(200, status)
        self.assertIn('server="%s"' % targets[0], body)  # the entry whole, brackets included
        promtool_check(self, body)

    def test_under_minus_4_a_target_of_the_other_family_is_refused(self):
        targets = self.start_network()
        exporter = Exporter(self, ["-4", "--allow-any-target", "-s", targets[1]])
        self.assertEqual((400, "target: an IPv6 address, and the run keeps to IPv4 (-4)\n"),
                         exporter.get(probe_path(targets[0], "lobby"))[::2])
        status, _, body = exporter.get(probe_path(targets[1], "lobby"))
        self.assertEqual(200, status)
        self.assertIn('opscan_operator_present{server="%s",channel="lobby"} 1' % targets[1], body)

    def test_an_exporter_on_every_interface_answers_both_families(self):
        targets = self.start_network()
        exporter = Exporter(self, ["-s", ",".join(targets)], listen="", port=free_ipv6_port())
        self.assertIn("exporter listening on http://[::]:%d/" % exporter.port, exporter.stderr())
        self.start_prometheus([shipped_job(targets[:1], "127.0.0.1:%d" % exporter.port, "over_ipv4"),
                               shipped_job(targets[:1], "[::1]:%d" % exporter.port, "over_ipv6")])
        self.assertEqual({("over_ipv4", targets[0]): "1", ("over_ipv6", targets[0]): "1"}, self.present(2))


class Promtool(unittest.TestCase):
    def test_every_result_kind_hostile_names_and_the_own_metrics_pass(self):
        every = start_network(self, EVERY_RESULT)
        hostile = start_network(self, HOSTILE)
        closed = "%s:%d" % (every.addr(2), free_port())
        targets = [every.addr(n) for n in range(1, 10)] + [closed]
        exporter = Exporter(self, ["-t", "1", "-s", ",".join(targets + [hostile.addr(n) for n in range(1, 10)])])
        kinds = set()
        bodies = [(t, exporter.get(probe_path(t, "lobby"))) for t in targets]
        bodies += [(hostile.addr(n), exporter.get(probe_path(hostile.addr(n), HOSTILE_CHANNEL_TYPED)))
                   for n in range(1, 10)]
        users = []
        for target, (status, headers, body) in bodies:
            with self.subTest(target):
                self.assertEqual((200, METRICS_TYPE), (status, headers["content-type"]), body)
                promtool_check(self, body)
                self.assertFalse(any(ord(c) < 0x20 and c != "\n" for c in body))
                kinds |= {label(key, "result") for key, value in samples(body, "opscan_result").items()
                          if value == "1"}
                users += [label(key, "user") for key in samples(body, "opscan_operator_info")]
                self.assertRegex(body, r"\nopscan_probe_success [01]\n")
                self.assertRegex(body, r"\nopscan_probe_duration_seconds \d+\.\d{6}\n$")
        self.assertEqual({"operator", "no_operator", "unreachable", "channel_full", "channel_missing",
                          "channel_restricted", "error", "unhandled_event", "timeout"}, kinds)
        self.assertEqual(len(HOSTILE_NAMES) + 1, len(users), users)  # alice, then each hostile name
        self.assertIn('q\\"uo\\"te', users)
        status, headers, body = exporter.get("/metrics")
        self.assertEqual((200, METRICS_TYPE), (status, headers["content-type"]))
        promtool_check(self, body)
        probes = {label(k, "result"): v for k, v in samples(body, "opscan_exporter_probes_total").items()}
        self.assertEqual(str(len(bodies)), str(sum(int(v) for v in probes.values())))
        self.assertEqual("2", probes["unreachable"])
        for name in ("process_resident_memory_bytes", "process_open_fds", "process_start_time_seconds"):
            self.assertRegex(body, r"\n%s [0-9.]+\n" % name)
        self.assertIn('\nopscan_build_info{version="', body)


def counted(exporter, name, label_name):
    status, _, body = exporter.get("/metrics")
    return {label(k, label_name): v for k, v in samples(body, name).items()}


def served_certificate(exporter, context):
    """The certificate a new TLS connection to the exporter is served, in DER; None while none is."""
    try:
        with socket.create_connection(("127.0.0.1", exporter.port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                return tls.getpeercert(binary_form=True)
    except OSError:  # a connection the daemon that a reload stops took: the next goes to the new one
        return None


def one_sample(body, name):
    match = re.search(r"\n%s ([0-9.]+)\n" % name, body)
    return match.group(1) if match else None


class HttpAnswers(unittest.TestCase):
    def test_every_status_with_its_one_line_reason_and_each_counted(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-s", network.servers(1, 4)])  # no CHANNEL operand
        a1 = network.addr(1)
        cases = [
            ("GET", "/", 200, "<a href=\"/metrics\">"),
            ("GET", "/", 200, "<a href=\"/probe?target=%s&amp;channel=lobby\">" % a1),  # the list's first entry
            ("HEAD", "/metrics", 200, ""),
            ("GET", probe_path(a1, "lobby"), 200, "opscan_operator_present{server=\"%s\",channel=\"lobby\"} 1" % a1),
            ("GET", probe_path(a1), 400, "channel: the parameter is missing, and no CHANNEL operand stands for it\n"),
            ("GET", "/probe?channel=lobby", 400, "target: the parameter is missing\n"),
            ("GET", probe_path(a1, "lobby") + "&target=" + a1, 400, "parameter 'target' given twice\n"),
            ("GET", probe_path(a1, "lobby") + "&module=x", 400, "unknown parameter 'module'\n"),
            ("GET", probe_path("127.0.0.256", "lobby"), 400, "target: "),
            ("GET", probe_path(a1, "lo\nbby"), 400, "channel: "),
            ("GET", probe_path(a1, "lobby", all="yes"), 400, "all: not one of 1, 0, true, false\n"),
            # Never cut where a NUL stands, nor joined raw where the label would show U+FFFD.
            ("GET", probe_path(a1 + "\0evil", "lobby"), 400, "target: holds a NUL byte\n"),
            ("GET", probe_path(a1, "lob\0by"), 400, "channel: holds a NUL byte\n"),
            ("GET", probe_path(a1, "lo\x85bby"), 400, "channel: "),
            ("GET", "/probe?target=%s&channel=lo%%FFbby" % a1, 400, "channel: not valid UTF-8\n"),
            ("GET", probe_path(network.addr(2), "lobby"), 403,
             "target %s is not in the server list\n" % network.addr(2)),
            ("GET", probe_path(a1 + ":6113", "lobby"), 403, "target %s:6113 is not in the server list\n" % a1),
            ("GET", "/probe/", 404, "not found: this exporter serves /probe, /metrics and /\n"),
            ("GET", "/favicon.ico", 404, "not found"),
            ("GET", "/metrics/", 404, "not found"),
            ("POST", "/probe", 405, "only GET and HEAD are served\n"),
            ("PUT", "/metrics", 405, "only GET and HEAD are served\n"),
            ("DELETE", "/", 405, "only GET and HEAD are served\n"),
        ]
        for method, path, code, text in cases:
            with self.subTest(method + " " + path):
                status, headers, body = exporter.get(path, method=method)
                self.assertEqual(code, status, body)
                self.assertIn(text, body)
                if code == 405:
                    self.assertEqual("GET, HEAD", headers["allow"])
                if code >= 400:
                    self.assertEqual("text/plain; charset=utf-8", headers["content-type"])
                    self.assertEqual(1, body.count("\n"))
        for header, reason in (("x", "not a number of seconds"),
                               ("0.001", "leaves 0.000 s for the probe, less than the 1.5 s a visit needs")):
            status, _, body = exporter.get(probe_path(a1, "lobby"),
                                           headers={"X-Prometheus-Scrape-Timeout-Seconds": header})
            self.assertEqual((400, "X-Prometheus-Scrape-Timeout-Seconds: %s\n" % reason), (status, body))
        codes = counted(exporter, "opscan_exporter_http_requests_total", "code")
        self.assertEqual({"200": "4", "400": "13", "401": "0", "403": "2", "404": "3", "405": "3", "413": "0", "414": "0",
                          "431": "0", "500": "0", "503": "0", "505": "0"},
                         codes)  # the /metrics that asks is counted once it is answered
        refused = counted(exporter, "opscan_exporter_probes_refused_total", "reason")
        self.assertEqual({"target_not_allowed": "2", "no_slot": "0"}, refused)

    def test_a_probe_that_cannot_start_with_time_for_a_visit_gets_503(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-j", "1", "-s", network.servers(1, 5)], {"OPSCAN_PASSWORD": "Sesame-7f3a"})
        slow = {}
        holder = threading.Thread(target=lambda: slow.update(answer=exporter.get(
            probe_path(network.addr(5), "lobby"), headers={"X-Prometheus-Scrape-Timeout-Seconds": "4"})))
        holder.start()
        time.sleep(0.5)  # the silent server holds the one slot to its probe's limit, 3.5 s
        started = time.monotonic()
        status, _, body = exporter.get(probe_path(network.addr(1), "lobby"),
                                       headers={"X-Prometheus-Scrape-Timeout-Seconds": "4"})
        took = time.monotonic() - started
        holder.join(timeout=30)
        # The slot comes free 0.5 s before this probe's limit: too late for a visit, never a timeout of the server.
        self.assertEqual(503, status, body)
        self.assertIn("no visit slot came free in time for a visit (-j probes run at once)", body)
        self.assertGreater(took, 1.8)
        self.assertLess(took, 2.4)  # once less than the 1.5 s a visit needs is left
        status, _, body = slow["answer"]
        self.assertEqual(200, status)
        self.assertIn('opscan_result{server="%s",channel="lobby",result="timeout"} 1' % network.addr(5), body)
        took = float(one_sample(body, "opscan_probe_duration_seconds"))
        self.assertGreater(took, 3.4)  # the probe's limit: the scrape's 4 s less 0.5
        self.assertLess(took, 3.7)  # and the answer well before the scrape's own
        self.assertEqual("1", counted(exporter, "opscan_exporter_probes_refused_total", "reason")["no_slot"])
        # debug=true: the visit's transcript, never the password, then the metrics.
        status, headers, body = exporter.get(probe_path(network.addr(1), "lobby", debug="true"))
        self.assertEqual((200, "text/plain; charset=utf-8"), (status, headers["content-type"]))
        self.assertRegex(body, r"^Logs for the probe:\n +0\.\d ms  connect to %s port \d+ \(attempt 1\)\n"
                         % re.escape(network.addr(1)))
        # The account's password is not this server's: the server says so, and the transcript shows what it said.
        self.assertRegex(body, r'\n +\d+\.\d ms  result error: 1019 notice "logon refused" after \d+\.\d ms\n')
        self.assertIn("\nMetrics that would have been returned:\n# HELP opscan_up ", body)
        self.assertNotIn("Sesame-7f3a", body)

    def test_max_time_caps_the_scrapes_time_limit(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-m", "1.5", "-s", network.servers(5), "lobby"])
        status, _, body = exporter.get(probe_path(network.addr(5)),
                                       headers={"X-Prometheus-Scrape-Timeout-Seconds": "10"})
        self.assertEqual(200, status)
        self.assertIn('result="timeout"} 1', body)
        self.assertLess(float(one_sample(body, "opscan_probe_duration_seconds")), 1.6)
        self.assertGreater(float(one_sample(body, "opscan_probe_duration_seconds")), 1.4)

    def test_a_probe_whose_client_left_is_cut_and_its_slot_comes_free(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-j", "1", "-s", network.servers(1, 5), "lobby"])
        exporter.raw(b"GET %s HTTP/1.1\r\nHost: x\r\nX-Prometheus-Scrape-Timeout-Seconds: 86400\r\n\r\n"
                     % probe_path(network.addr(5)).encode(), close_at_once=True)
        time.sleep(0.3)  # its visit holds the one slot
        status, _, body = exporter.get(probe_path(network.addr(1)), headers={"X-Prometheus-Scrape-Timeout-Seconds": "4"})
        self.assertEqual(200, status, body)
        self.assertIn('result="operator"} 1', body)
        _, _, body = exporter.get("/metrics")
        self.assertEqual("0", one_sample(body, "opscan_exporter_probes_in_flight"))
        self.assertIn('\nopscan_exporter_http_requests_total{code="200"} 1\n', body)  # none for the client that left

    def test_libmicrohttpds_own_refusals_are_counted(self):
        exporter = Exporter(self, ["-s", "127.0.0.1", "lobby"])
        for request, code in ((b"GET /%s HTTP/1.1\r\nHost: x\r\n\r\n" % (b"a" * 20000), b"414"),
                              (b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: %s\r\n\r\n" % (b"a" * 20000), b"431"),
                              (b"GET / HTTP/2.5\r\nHost: x\r\n\r\n", b"505"),
                              (b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1%s\r\n\r\n" % (b"0" * 30), b"413"),
                              (b"GET / HTTP/1\r\nHost: x\r\n\r\n", b"400")):
            with self.subTest(code):
                got, _ = exporter.raw(request)
                self.assertTrue(got.startswith(b"HTTP/1.1 " + code), got[:100])
        codes = counted(exporter, "opscan_exporter_http_requests_total", "code")
        self.assertEqual({"200": "0", "400": "1", "413": "1", "414": "1", "431": "1", "505": "1"},
                         {k: v for k, v in codes.items() if v != "0" or k == "200"})

    def test_basic_auth_tls_client_certificates_and_their_refusals(self):
        network = start_network(self, MONITORED)
        folder, web = web_config(self, "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n"
                                       "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.pem\n"
                                       "basic_auth_users:\n  alice: %s\n" % bcrypt("horse battery"))
        exporter = Exporter(self, ["--web-config=" + web, "-s", network.servers(1)])
        trusting = ssl.create_default_context(cafile=os.path.join(folder, "ca.pem"))
        with_cert = ssl.create_default_context(cafile=os.path.join(folder, "ca.pem"))
        with_cert.load_cert_chain(os.path.join(folder, "client.pem"), os.path.join(folder, "client.key"))
        path = probe_path(network.addr(1), "lobby")
        for user, password, code in (("alice", "horse battery", 200), ("alice", "horse", 401), (None, None, 401),
                                     ("bob", "horse battery", 401)):
            with self.subTest((user, password)):
                status, headers, body = exporter.get(path, user=user, password=password, tls=with_cert)
                self.assertEqual(code, status, body)
                if code == 401:
                    self.assertEqual('Basic realm="opscan"', headers["www-authenticate"])
        self.assertEqual(401, exporter.get("/metrics", tls=with_cert)[0])  # the exporter's own metrics too
        status, _, body = exporter.get(path, user="alice", password="horse battery", tls=trusting)
        self.assertEqual((403, "a valid client certificate is needed\n"), (status, body))
        status, _, body = exporter.get("/metrics", user="alice", password="horse battery", tls=with_cert)
        self.assertIn('\nopscan_exporter_http_requests_total{code="401"} 4\n', body)

    def test_the_probes_time_limit_counts_from_the_requests_arrival_whatever_the_password_check_takes(self):
        network = start_network(self, MONITORED)
        folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-cost-")
        self.addCleanup(folder.cleanup)
        web = os.path.join(folder.name, "web.yml")
        with open(web, "w") as f:
            f.write("basic_auth_users:\n  alice: %s\n" % bcrypt("pw", cost=14))  # about 0.7 s a check
        exporter = Exporter(self, ["--web-config=" + web, "-s", network.servers(5), "lobby"])
        started = time.monotonic()
        status, _, body = exporter.get(probe_path(network.addr(5)), user="alice", password="pw",
                                       headers={"X-Prometheus-Scrape-Timeout-Seconds": "4"})
        took = time.monotonic() - started
        self.assertEqual(200, status, body)
        self.assertIn('result="timeout"} 1', body)
        self.assertLess(took, 3.85)  # the 3.5 s limit, before the scrape's own 4 s

    def test_allow_any_target_logs_on_as_the_guest_where_the_account_is_not_allowed(self):
        network = start_network(self, MONITORED)
        account = b"\x03\x04Sam\r\nS3cretPw\r\n"
        for settings, unlisted in (({}, b"\x03\x04Guest\r\nMaple\r\n"), ({"OPSCAN_ANY_TARGET_ACCOUNT": "1"}, account)):
            with self.subTest(settings):
                exporter = Exporter(self, ["--allow-any-target", "-a", "Sam", "-s", network.servers(1), "lobby"],
                                    dict(settings, OPSCAN_PASSWORD="S3cretPw"))
                for n in (1, 2):
                    self.assertEqual(200, exporter.get(probe_path(network.addr(n)))[0])
                exporter.stop()
                sent = {n: b"".join(e.data for e in network.connections(n)[-1] if e.event == "recv") for n in (1, 2)}
                self.assertIn(account, sent[1])  # a listed server gets the account
                self.assertTrue(sent[2].startswith(unlisted), sent[2])


class Lifecycle(unittest.TestCase):
    def test_sighup_reads_the_list_and_the_web_configuration_again_or_keeps_the_old(self):
        network = start_network(self, MONITORED)
        folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-reload-")
        self.addCleanup(folder.cleanup)
        servers = os.path.join(folder.name, "servers.txt")
        web = os.path.join(folder.name, "web.yml")

        def write(path, text):
            with open(path, "w") as f:
                f.write(text)

        write(servers, network.addr(1) + "\n")
        write(web, "basic_auth_users:\n  alice: %s\n" % bcrypt("one"))
        exporter = Exporter(self, ["-S", servers, "--web-config=" + web, "lobby"])
        a2 = probe_path(network.addr(2))

        def reload():
            before = exporter.stderr()
            exporter.signal(signal.SIGHUP)
            time.sleep(0.5)
            return exporter.stderr()[len(before):]

        def gauge():
            return one_sample(exporter.get("/metrics", user="alice", password="one")[2],
                              "opscan_exporter_config_last_reload_successful")

        self.assertEqual(403, exporter.get(a2, user="alice", password="one")[0])
        # A list that does not read: the one read at the start still decides, and the reload counts as failed.
        write(servers, "not a server!\n")
        self.assertTrue(reload().endswith("; the old server list stays\n"))
        self.assertEqual(200, exporter.get(probe_path(network.addr(1)), user="alice", password="one")[0])
        self.assertEqual("0", gauge())
        write(servers, "%s\n%s\n" % (network.addr(1), network.addr(2)))
        self.assertEqual("", reload())
        self.assertEqual(200, exporter.get(a2, user="alice", password="one")[0])
        self.assertEqual("1", gauge())
        # A web configuration that does not read fails the reload, though the list read.
        write(web, "basic_auth_users:\n  alice: %s\nextra: 1\n" % bcrypt("one"))
        self.assertTrue(reload().endswith("; the old web configuration stays\n"))
        self.assertEqual("0", gauge())
        write(servers, "not a server!\n")
        write(web, "basic_auth_users:\n  alice: %s\nextra: 1\n" % bcrypt("two"))
        said = reload()
        lines = said.splitlines()
        self.assertEqual(2, len(lines), said)
        self.assertTrue(lines[0].startswith("opscan: reload: %s:1: " % servers), said)
        self.assertTrue(lines[0].endswith("; the old server list stays"), said)
        self.assertTrue(lines[1].startswith("opscan: reload: %s:3: unknown key 'extra'" % web), said)
        self.assertTrue(lines[1].endswith("; the old web configuration stays"), said)
        self.assertEqual(200, exporter.get(a2, user="alice", password="one")[0])  # both old ones stay
        self.assertEqual("0", gauge())
        write(servers, network.addr(1) + "\n")
        write(web, "basic_auth_users:\n  alice: %s\n" % bcrypt("two"))
        self.assertEqual("", reload())
        self.assertEqual(401, exporter.get(a2, user="alice", password="one")[0])
        self.assertEqual(403, exporter.get(a2, user="alice", password="two")[0])
        self.assertEqual("1", one_sample(exporter.get("/metrics", user="alice", password="two")[2],
                                         "opscan_exporter_config_last_reload_successful"))

    def test_sighup_with_new_tls_settings_serves_https_on_the_same_port(self):
        network = start_network(self, MONITORED)
        users = "basic_auth_users:\n  alice: %s\n" % bcrypt("pw")
        folder, web = web_config(self, users)
        exporter = Exporter(self, ["--web-config=" + web, "-s", network.servers(1), "lobby"])
        self.assertEqual(200, exporter.get("/metrics", user="alice", password="pw")[0])
        with open(web, "w") as f:
            f.write("tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n" + users)
        exporter.signal(signal.SIGHUP)
        trusting = ssl.create_default_context(cafile=os.path.join(folder, "ca.pem"))

        def over_https():
            try:
                return exporter.get("/metrics", user="alice", password="pw", tls=trusting)
            except (OSError, ssl.SSLError):
                return None

        status, _, body = wait_until(over_https, "an answer over HTTPS after SIGHUP", seconds=10)
        self.assertEqual(200, status)
        self.assertEqual("1", one_sample(body, "opscan_exporter_config_last_reload_successful"))
        with self.assertRaises((OSError, http.client.HTTPException)):
            exporter.get("/metrics", user="alice", password="pw")  # plain HTTP is gone
        # A certificate renewed for the same key: the next connection is served the new one.
        sign_certificate(folder, "server")
        with open(os.path.join(folder, "server.pem")) as f:
            renewed = ssl.PEM_cert_to_DER_cert(f.read())
        self.assertNotEqual(renewed, served_certificate(exporter, trusting))
        exporter.signal(signal.SIGHUP)
        wait_until(lambda: served_certificate(exporter, trusting) == renewed, "the renewed certificate served",
                   seconds=10)
        self.assertEqual("", exporter.stderr().split("\n", 1)[1])

    def test_a_new_certificate_on_sighup_loses_no_probe_and_serves_every_new_connection(self):
        network = start_network(self, MONITORED)
        folder, web = web_config(self, "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n")
        exporter = Exporter(self, ["--web-config=" + web, "-s", network.servers(5), "lobby"])
        trusting = ssl.create_default_context(cafile=os.path.join(folder, "ca.pem"))

        def certificate(name):
            with open(os.path.join(folder, name + ".pem")) as f:
                return ssl.PEM_cert_to_DER_cert(f.read())

        # A certificate beside a key not its own is refused at the reading, and the old one serves on.
        with open(web, "w") as f:
            f.write("tls_server_config:\n  cert_file: renewed.pem\n  key_file: server.key\n")
        before = exporter.stderr()
        exporter.signal(signal.SIGHUP)
        wait_until(lambda: "the old web configuration stays" in exporter.stderr(), "the reload refused", seconds=10)
        self.assertEqual("opscan: reload: %s:3: key_file: %s/server.key does not match the certificate of "
                         "cert_file; the old web configuration stays\n" % (web, folder),
                         exporter.stderr()[len(before):])
        self.assertEqual(certificate("server"), served_certificate(exporter, trusting))
        answer = {}
        probe = threading.Thread(target=lambda: answer.update(got=exporter.get(
            probe_path(network.addr(5)), headers={"X-Prometheus-Scrape-Timeout-Seconds": "3"}, tls=trusting)))
        probe.start()
        time.sleep(0.4)
        with open(web, "w") as f:
            f.write("tls_server_config:\n  cert_file: renewed.pem\n  key_file: renewed.key\n")
        exporter.signal(signal.SIGHUP)
        wait_until(lambda: served_certificate(exporter, trusting) == certificate("renewed"), "the renewed certificate",
                   seconds=10)
        self.assertEqual([certificate("renewed")] * 5, [served_certificate(exporter, trusting) for _ in range(5)])
        probe.join(timeout=30)
        status, _, body = answer["got"]
        self.assertEqual(200, status)
        self.assertIn('result="timeout"} 1', body)

    def test_a_taken_address_is_refused_at_the_start_and_a_restart_binds_at_once(self):
        network = start_network(self, MONITORED)
        first = Exporter(self, ["-s", network.servers(1), "lobby"])
        self.assertEqual(200, first.get(probe_path(network.addr(1)))[0])
        second = subprocess.run(e2e_config.opscan_command + ["--listen=" + first.address, "-s", network.servers(2),
                                                             "lobby"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual((1, "opscan: --listen: cannot serve on %s: Address already in use\n" % first.address),
                         (second.returncode, second.stderr.decode()))
        self.assertEqual(0, first.stop())
        again = Exporter(self, ["-s", network.servers(1), "lobby"], port=first.port)
        self.assertEqual(200, again.get(probe_path(network.addr(1)))[0])

    def test_a_request_arrives_whole_within_ten_seconds_and_a_body_is_not_waited_for(self):
        exporter = Exporter(self, ["-s", "127.0.0.1", "lobby"])
        for request, answer in ((b"POST /probe HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc", b" 405 "),
                                (b"GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc",
                                 b" 200 ")):
            with self.subTest(request[:5]):
                got, took = exporter.raw(request, seconds=5)
                self.assertIn(answer, got.split(b"\r\n")[0])
        # A byte every half second keeps a connection from ever being idle, not open past the bound.
        started = time.monotonic()
        with socket.create_connection(("127.0.0.1", exporter.port), timeout=1) as slow:
            slow.sendall(b"GET /metrics HTTP/1.1\r\n")
            closed = False
            while not closed and time.monotonic() - started < 15:
                try:
                    slow.sendall(b"X")
                    slow.settimeout(0.5)
                    closed = slow.recv(100) == b""
                except socket.timeout:
                    pass
                except OSError:
                    closed = True
        took = time.monotonic() - started
        self.assertTrue(closed)
        self.assertGreater(took, 9.5)
        self.assertLess(took, 11.5)
        self.assertEqual(0, exporter.stop(seconds=5))

    def test_sigterm_lets_the_probe_in_flight_answer_then_exits_zero(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-s", network.servers(5), "lobby"])
        answer = {}
        probe = threading.Thread(target=lambda: answer.update(got=exporter.get(
            probe_path(network.addr(5)), headers={"X-Prometheus-Scrape-Timeout-Seconds": "3"})))
        probe.start()
        time.sleep(0.4)
        self.assertEqual(0, exporter.stop())
        probe.join(timeout=30)
        status, _, body = answer["got"]
        self.assertEqual(200, status)
        self.assertIn('result="timeout"} 1', body)
        self.assertEqual("", exporter.process.stdout.read().decode())

    def test_a_second_sigterm_ends_it_at_once_by_that_signal(self):
        network = start_network(self, MONITORED)
        exporter = Exporter(self, ["-s", network.servers(5), "lobby"])
        outcome = {}

        def ask():
            try:
                exporter.get(probe_path(network.addr(5)), headers={"X-Prometheus-Scrape-Timeout-Seconds": "10"})
                outcome["probe"] = "answered"
            except (OSError, http.client.HTTPException):
                outcome["probe"] = "cut"

        probe = threading.Thread(target=ask)
        probe.start()
        time.sleep(0.4)
        started = time.monotonic()
        exporter.signal(signal.SIGTERM)
        time.sleep(0.2)
        self.assertEqual(-signal.SIGTERM, exporter.stop())
        self.assertLess(time.monotonic() - started, 2.0)  # not the probe's 9.5 s
        probe.join(timeout=30)
        self.assertEqual({"probe": "cut"}, outcome)


OVER_HTTP = ": the exporter answers each probe over HTTP"


class CommandLine(unittest.TestCase):
    def run_opscan(self, args):
        run = subprocess.run(e2e_config.opscan_command + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=30)
        return run.returncode, run.stdout.decode(), run.stderr.decode()

    def test_options_that_do_not_go_with_listen_and_a_bad_web_configuration_are_refused(self):
        listen = "--listen=127.0.0.1:%d" % free_port()
        for args, message in (
            ([listen, "--json"], "--json does not go with --listen" + OVER_HTTP),
            ([listen, "--format=nagios", "lobby"], "--format does not go with --listen" + OVER_HTTP),  # 2, not UNKNOWN's 3
            ([listen, "--format=text"], "--format does not go with --listen" + OVER_HTTP),
            ([listen, "-o", "/dev/null"], "--output does not go with --listen" + OVER_HTTP),
            ([listen, "--watch=5"], "--watch does not go with --listen" + OVER_HTTP),
            ([listen, "-w", "1"], "--warning does not go with --listen" + OVER_HTTP),
            ([listen, "-n"], "--no-wait does not go with --listen" + OVER_HTTP),
            ([listen, "--live"], "--live does not go with --listen" + OVER_HTTP),
            (["--web-config=x.yml", "lobby"], "--web-config needs --listen"),
            (["--allow-any-target", "lobby"], "--allow-any-target needs --listen"),
            (["--timeout-offset=1", "lobby"], "--timeout-offset needs --listen"),
            (["--listen=localhost:9612"], "--listen: HOST must be an address, not a name"),
            (["--listen=9612"], "--listen: not [HOST]:PORT (the port is needed; an IPv6 address in brackets)"),
            (["--listen=[::1]"], "--listen: not [HOST]:PORT (the port is needed; an IPv6 address in brackets)"),
            (["--listen=[fe80::1%eth0]:9612"],
             "--listen: a zone index (%...) is not taken: a chat server's address is global"),
            ([listen, "--timeout-offset=61"], "--timeout-offset: not a number of seconds from 0 to 60"),
        ):
            with self.subTest(args):
                self.assertEqual((2, "", "opscan: %s\nTry 'opscan --help'.\n" % message), self.run_opscan(args))
        folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-cli-")
        self.addCleanup(folder.cleanup)
        web = os.path.join(folder.name, "web.yml")
        with open(web, "w") as f:
            f.write("basic_auth_users:\n  alice: plain\n")
        self.assertEqual((2, "", "opscan: %s:2: basic_auth_users: alice: not a bcrypt hash ($2a$, $2b$ or $2y$ "
                                 "of cost 04 to 17)\n" % web), self.run_opscan([listen, "--web-config=" + web]))
        self.assertEqual((2, "", "opscan: %s: a folder, not a file\n" % folder.name),
                         self.run_opscan([listen, "--web-config=" + folder.name]))
        certificates, web = web_config(self, "tls_server_config:\n  cert_file: server.key\n  key_file: server.key\n")
        self.assertEqual((2, "", "opscan: %s:2: cert_file: %s/server.key holds no PEM certificate\n"
                          % (web, certificates)), self.run_opscan([listen, "--web-config=" + web]))
