"""Servers that a test starts from Debian's packages: each in a session of
its own on a free loopback port, stopped by its process id together with
every process it started, and every wait bounded."""

import os
import signal
import tempfile
import time
import urllib.error
import urllib.request

import e2e_config
from chat_network import end_process, start_process

SERVER_READY_SECONDS = 60
RESULT_SECONDS = 90


def _session_members(session):
    """The process ids whose session is `session`, the leader left out."""
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == session:
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # pid (comm) state ppid pgrp session
            members.append(int(name))
    return members


def temporary_folder(test_case, prefix):
    """A folder of the test's own, removed when the test ends; its path."""
    made = tempfile.TemporaryDirectory(prefix=prefix)
    test_case.addCleanup(made.cleanup)
    return made.name


def start_server(test_case, command, log_path):
    """Starts a server; the test's clean-up stops it and what it started."""
    log = open(log_path, "wb")
    process = start_process(command, stdin=open(os.devnull, "rb"), stdout=log, stderr=log, start_new_session=True)
    log.close()

    def stop():
        end_process(process)
        # Workers that outlive their parent are ended by their own ids.
        deadline = time.monotonic() + e2e_config.STOP_SECONDS
        for pid in _session_members(process.pid):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        while _session_members(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in _session_members(process.pid):
            os.kill(pid, signal.SIGKILL)

    test_case.addCleanup(stop)
    return process


def wait_until(check, what, seconds=RESULT_SECONDS, process=None, log_path=None):
    """Calls check() until it returns something true, and returns that."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        if process is not None and process.poll() is not None:
            break
        time.sleep(0.2)
    log = ""
    if log_path is not None and os.path.exists(log_path):
        with open(log_path, errors="replace") as f:
            log = f.read()[-3000:]
    raise AssertionError("never saw %s%s\n%s" % (what, "" if process is None or process.poll() is None
                                                  else " (the server exited with %s)" % process.returncode, log))


def http_get(url):
    """The body of url, or None while nothing answers there."""
    try:
        with urllib.request.urlopen(url, timeout=5) as response:
            return response.read().decode("utf-8")
    except (urllib.error.URLError, ConnectionError, OSError):
        return None
