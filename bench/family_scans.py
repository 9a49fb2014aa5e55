"""Both families on loopback: one visit of [::1] beside one of 127.0.0.1
(whole opscan processes, interleaved, medians), and Happy Eyeballs' attempt
delay: a name whose first address (::1) is silent and whose second
(127.0.0.1) answers, beside one loopback connect of the IPv4 address.

The silent address is a listener on [::1] whose one-connection queue is
kept full, so that the kernel drops every further SYN without a reset, as a
blackholed address would. The name lives in a hosts file that the run alone
sees, bind-mounted over /etc/hosts in a mount namespace of its own."""
import json
import os
import select
import socket
import statistics
import subprocess
import time

from parallel_scans import ChatnetOperators

FULL_ROUNDS = 7
RUN_LIMIT_S = 60
NAME = "both-families.bench.test"
SETTLE_S = 0.5  # for the queue's one connection to complete


class FamilyBenchError(Exception):
    pass


def _free_port():
    """A port free on both ::1 and 127.0.0.1 at the moment asked."""
    for _ in range(50):
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as six:
            six.bind(("::1", 0))
            port = six.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as four:
                try:
                    four.bind(("127.0.0.1", port))
                    return port
                except OSError:
                    continue
    raise FamilyBenchError("no port free on both ::1 and 127.0.0.1")


def _visit(opscan, entry, wrapper=()):
    """One redirected --json visit: (wall ms, its JSON object)."""
    env = {key: value for key, value in os.environ.items() if not key.startswith("OPSCAN_")}
    started = time.monotonic()
    done = subprocess.run(list(wrapper) + [opscan, "-n", "--json", "-t", "5", "-s", entry, "lobby"],
                          stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=RUN_LIMIT_S)
    took = (time.monotonic() - started) * 1000.0
    line = json.loads(done.stdout.decode() or "{}")
    if done.returncode != 0 or line.get("result") != "operator":
        raise FamilyBenchError("%s: exit status %d, %r %r" % (entry, done.returncode, done.stdout[:200],
                                                               done.stderr[:200]))
    return took, line


class SilentIpv6:
    """A listener on [::1]:port that never accepts, its queue full."""

    def __init__(self, port):
        self.listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.listener.bind(("::1", port))
        self.listener.listen(0)
        self.filler = socket.create_connection(("::1", port), timeout=5)
        time.sleep(SETTLE_S)

    def close(self):
        self.filler.close()
        self.listener.close()


def _sleep_250_ms():
    """How long a 250 ms wait takes on this machine, wake-up included."""
    read, write = os.pipe()
    try:
        waiting = select.poll()
        waiting.register(read, select.POLLIN)
        started = time.monotonic()
        waiting.poll(250)
        return (time.monotonic() - started) * 1000.0
    finally:
        os.close(read)
        os.close(write)


def measure_families(build, smoke, folder):
    """{six, four, raced_connect, four_connect, sleep} in ms (medians); None and why where the
    mount namespace cannot be made."""
    opscan = os.path.join(build, "opscan")
    chatnet = os.path.join(build, "chatnet")
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
    except OSError as error:
        return None, "no IPv6 loopback here (%s)" % error.strerror
    port = _free_port()
    scenario = "".join("server %s\n  channel lobby\n    member the_operator 0012\n" % a for a in ("[::1]", "127.0.0.1"))
    hosts = os.path.join(folder, "hosts")
    with open(hosts, "w") as f:
        f.write("::1 %s\n127.0.0.1 %s\n" % (NAME, NAME))
    wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
               'mount --bind "$0" /etc/hosts && exec "$@"', hosts]
    if subprocess.run(wrapper + ["true"], capture_output=True, timeout=RUN_LIMIT_S).returncode != 0:
        return None, "a mount namespace cannot be made here (root is needed)"
    samples = {"six": [], "four": [], "four_connect": [], "raced_connect": [], "sleep": []}
    rounds = 1 if smoke else FULL_ROUNDS
    with ChatnetOperators(chatnet, scenario, port=port):
        for _ in range(rounds):
            took, _ = _visit(opscan, "[::1]:%d" % port)
            samples["six"].append(took)
            took, line = _visit(opscan, "127.0.0.1:%d" % port)
            samples["four"].append(took)
            samples["four_connect"].append(line["connect_ms"])
    raced_port = _free_port()
    with ChatnetOperators(chatnet, "server 127.0.0.1\n  channel lobby\n    member the_operator 0012\n",
                          port=raced_port):
        for _ in range(rounds):
            silent = SilentIpv6(raced_port)
            try:
                _, line = _visit(opscan, "%s:%d" % (NAME, raced_port), wrapper)
            finally:
                silent.close()
            if line.get("address") != "127.0.0.1":
                raise FamilyBenchError("the race connected to %r, not 127.0.0.1" % line.get("address"))
            samples["raced_connect"].append(line["connect_ms"])
            samples["sleep"].append(_sleep_250_ms())
    return {key: statistics.median(values) for key, values in samples.items()}, None
