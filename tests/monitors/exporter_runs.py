"""The exporter under test: started on a free loopback port in a session of
its own, asked over HTTP (or HTTPS), stopped by its process id."""

import base64
import http.client
import os
import signal
import socket
import subprocess
import tempfile
import time

import e2e_config
from chat_network import end_process, start_process
from loopback_ports import free_port
from opscan_runs import environment

READY_SECONDS = 10
ANSWER_SECONDS = 30


class Exporter:
    def __init__(self, test_case, args, settings=None, port=None, ready="exporter listening on", host="127.0.0.1",
                 listen=None):
        """host: where it is asked; listen: --listen's HOST as written, host's own by default."""
        self.port = port or free_port()
        self.host = host
        self.address = "%s:%d" % ("[%s]" % host if ":" in host else host, self.port)
        listened = self.address if listen is None else "%s:%d" % (listen, self.port)
        folder = tempfile.TemporaryDirectory(prefix="monitors-exporter-")
        test_case.addCleanup(folder.cleanup)
        self.stderr_path = os.path.join(folder.name, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = start_process(e2e_config.opscan_command + ["--listen=" + listened] + list(args),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                                         env=environment(settings or {}), start_new_session=True)
        test_case.addCleanup(self._stop)
        deadline = time.monotonic() + READY_SECONDS
        while ready not in self.stderr():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the exporter did not start: %r" % self.stderr())
            time.sleep(0.02)

    def _stop(self):
        end_process(self.process)
        self.process.stdout.close()

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def signal(self, number):
        os.kill(self.process.pid, number)

    def stop(self, seconds=ANSWER_SECONDS):
        """SIGTERM, and the exit status."""
        self.signal(signal.SIGTERM)
        return self.process.wait(timeout=seconds)

    def get(self, path, headers=None, method="GET", user=None, password=None, tls=None):
        """(status, headers as a dict with lower-case names, body as text)."""
        if tls is None:
            connection = http.client.HTTPConnection(self.host, self.port, timeout=ANSWER_SECONDS)
        else:
            connection = http.client.HTTPSConnection(self.host, self.port, timeout=ANSWER_SECONDS, context=tls)
        sent = dict(headers or {})
        if user is not None:
            sent["Authorization"] = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        try:
            connection.request(method, path, headers=sent)
            response = connection.getresponse()
            body = response.read().decode("utf-8", "surrogateescape")
            return response.status, {k.lower(): v for k, v in response.getheaders()}, body
        finally:
            connection.close()

    def raw(self, data, seconds=ANSWER_SECONDS, close_at_once=False):
        """Sends data as it stands; (what came back until the exporter closed, seconds until then)."""
        started = time.monotonic()
        with socket.create_connection((self.host, self.port), timeout=seconds) as connection:
            connection.sendall(data)
            if close_at_once:
                return b"", 0.0
            got = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    return got, time.monotonic() - started
                got += chunk
