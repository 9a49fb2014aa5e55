"""A small network of Linux network namespaces on this machine: hosts on one
bridge, with delay, loss, partitions and resets between them.

Every name the rig makes starts with its prefix, which holds the pid of the
process that made it, so that rigs of several runs never meet. Everything is
removed by those names: on close, at exit, on SIGTERM, SIGINT or SIGHUP, and
rigs whose process has died are swept when a new one starts.

Addresses come from 198.18.0.0/15 only (and, in a rig made for IPv6, from
fd00::/8), and no namespace gets a route off its own links: check_routes()
proves it before any traffic flows.
"""
import atexit
import ipaddress
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from chat_network import read_first_line  # noqa: E402
from transcript import parse_transcript  # noqa: E402

TEST_NET = ipaddress.ip_network("198.18.0.0/15")
TEST_NET6 = ipaddress.ip_network("fd00::/8")
LOOPBACK = ipaddress.ip_network("127.0.0.0/8")
LOOPBACK6 = ipaddress.ip_network("::1/128")
LINK_LOCAL6 = ipaddress.ip_network("fe80::/10")  # a link's own, which reaches nothing past it
MULTICAST6 = ipaddress.ip_network("ff00::/8")
NAME_ROOT = "opscan-rig-"
FOLDER_ROOT = "netns-rig-"  # in the temporary folder, then the pid
PORT = 6112
COMMAND_S = 10.0      # any one ip, nft or sysctl call
READY_S = 10.0        # chatnet's ready line, a tap appearing, a first ping
STOP_S = 5.0
POLL_S = 0.005


class RigError(Exception):
    pass


def run(command, stdin_text=None):
    done = subprocess.run(command, input=stdin_text, capture_output=True, text=True, timeout=COMMAND_S)
    if done.returncode != 0:
        raise RigError("%s: exit %d: %s" % (" ".join(command), done.returncode, done.stderr.strip()))
    return done.stdout


def can_make_namespaces():
    """None when this process can make network namespaces, else why not."""
    if os.geteuid() != 0:
        return "not root"
    for tool in ("ip", "nft", "vde_switch", "wirefilter", "ping"):
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    probe = "%sprobe-%d" % (NAME_ROOT, os.getpid())
    try:
        run(["ip", "netns", "add", probe])
    except (RigError, OSError, subprocess.TimeoutExpired) as error:
        return "no network namespaces here: %s" % error
    run(["ip", "netns", "del", probe])
    return None


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _end_namespace_processes(namespace):
    """Ends, by pid, every process inside the namespace: SIGTERM, then SIGKILL."""
    for number in (signal.SIGTERM, signal.SIGKILL):
        try:
            pids = [int(p) for p in run(["ip", "netns", "pids", namespace]).split()]
        except (RigError, subprocess.TimeoutExpired):
            return
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + STOP_S
        while time.monotonic() < deadline and any(_pid_alive(p) for p in pids):
            time.sleep(POLL_S * 4)


def _delete_namespace(namespace):
    _end_namespace_processes(namespace)
    subprocess.run(["ip", "netns", "del", namespace], capture_output=True, timeout=COMMAND_S)


def sweep_dead_rigs():
    """Removes the namespaces of rigs whose process is gone (one killed by SIGKILL leaves them)."""
    listing = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=COMMAND_S).stdout
    for line in listing.splitlines():
        name = line.split()[0] if line.split() else ""
        if not name.startswith(NAME_ROOT):
            continue
        owner = name[len(NAME_ROOT):].split("-")[0]
        if owner.isdigit() and not _pid_alive(int(owner)):
            _delete_namespace(name)
    temporary = tempfile.gettempdir()
    for name in os.listdir(temporary):
        owner = name[len(FOLDER_ROOT):].split("-")[0]
        if name.startswith(FOLDER_ROOT) and owner.isdigit() and not _pid_alive(int(owner)):
            shutil.rmtree(os.path.join(temporary, name), ignore_errors=True)


_open_rigs = []


def _close_all():
    for rig in list(_open_rigs):
        rig.close()


def _close_all_and_die(number, _frame):
    _close_all()
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)


def close_rigs_on_exit_and_signals():
    atexit.register(_close_all)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _close_all_and_die)


def _ip(address):
    """nftables' word for an address's family."""
    return "ip6" if ":" in address else "ip"


class Host:
    def __init__(self, rig, role, addresses):
        self.rig = rig
        self.namespace = rig.prefix + role
        self.role = role
        self.addresses = addresses

    def exec_prefix(self):
        return ["ip", "netns", "exec", self.namespace]

    def nft(self, input_rules=(), output_rules=()):
        """Replaces the host's filter rules: rules on packets coming in from its
        link and on packets going out to it (traffic on lo is never touched)."""
        lines = ["flush chain inet rig input", "flush chain inet rig output"]
        lines += ['add rule inet rig input iifname "eth0" %s' % rule for rule in input_rules]
        lines += ['add rule inet rig output oifname "eth0" %s' % rule for rule in output_rules]
        run(self.exec_prefix() + ["nft", "-f", "-"], "\n".join(lines) + "\n")

    def vanish(self, addresses):
        """Every packet to or from these addresses dropped, with no reset: hosts gone."""
        self.nft(["%s daddr %s drop" % (_ip(a), a) for a in addresses],
                 ["%s saddr %s drop" % (_ip(a), a) for a in addresses])

    def drop_syn(self, addresses):
        """Connects to these addresses never answered."""
        self.nft(["%s daddr %s tcp flags & (syn|ack) == syn drop" % (_ip(a), a) for a in addresses])

    def lose(self, percent):
        """Each packet in each direction lost with this chance."""
        rule = "numgen random mod 100 < %d drop" % percent
        self.nft([rule], [rule])

    def reset(self, addresses):
        """Any packet to these ports answered with a TCP reset."""
        self.nft(["%s daddr %s tcp dport %d reject with tcp reset" % (_ip(a), a, PORT) for a in addresses])

    def heal(self):
        self.nft()


class Rig:
    """One network: a switch namespace holding the bridge, and hosts linked to it."""

    def __init__(self, tag, ipv6=False):
        self.ipv6 = ipv6  # IPv6 on, for addresses in fd00::/8; else off in every namespace
        self.prefix = "%s%d-%s-" % (NAME_ROOT, os.getpid(), tag)
        self.folder = tempfile.mkdtemp(prefix="%s%d-" % (FOLDER_ROOT, os.getpid()))
        self.namespaces = []
        self.hosts = {}
        self.processes = []
        _open_rigs.append(self)
        self.switch = self._namespace("sw")
        run(["ip", "-n", self.switch, "link", "add", "br0", "type", "bridge"])
        run(["ip", "-n", self.switch, "link", "set", "br0", "up"])

    def _namespace(self, role):
        name = self.prefix + role
        run(["ip", "netns", "add", name])
        self.namespaces.append(name)
        if self.ipv6:
            # No duplicate detection to wait for, and no router to listen to.
            run(["ip", "netns", "exec", name, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=0",
                 "net.ipv6.conf.default.disable_ipv6=0", "net.ipv6.conf.all.accept_dad=0",
                 "net.ipv6.conf.default.accept_dad=0", "net.ipv6.conf.all.accept_ra=0",
                 "net.ipv6.conf.default.accept_ra=0"])
        else:
            run(["ip", "netns", "exec", name, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1",
                 "net.ipv6.conf.default.disable_ipv6=1"])
        run(["ip", "-n", name, "link", "set", "lo", "up"])
        return name

    def add_host(self, role, addresses, delay=None):
        """A host with these addresses (the first is its own, the rest are extra
        servers on the same link). delay is wirefilter's "MS" or "MS+JITTER",
        applied to each direction of the host's link."""
        for address in addresses:
            if not self._in_test_nets(ipaddress.ip_address(address)):
                raise RigError("%s is outside %s" % (address, self._test_nets()))
        host = Host(self, role, addresses)
        self._namespace(role)
        self.hosts[role] = host
        link = "l-" + role
        run(["ip", "-n", self.switch, "link", "add", link, "type", "veth", "peer", "name", "eth0", "netns",
             host.namespace])
        for address in addresses:
            if ":" in address:
                run(["ip", "-n", host.namespace, "addr", "add", address + "/64", "dev", "eth0", "nodad"])
            else:
                run(["ip", "-n", host.namespace, "addr", "add", address + "/16", "dev", "eth0"])
        run(["ip", "-n", host.namespace, "link", "set", "eth0", "up"])
        run(host.exec_prefix() + ["nft", "-f", "-"],
            "add table inet rig\n"
            "add chain inet rig input { type filter hook input priority 0; policy accept; }\n"
            "add chain inet rig output { type filter hook output priority 0; policy accept; }\n")
        if delay is None:
            run(["ip", "-n", self.switch, "link", "set", link, "master", "br0", "up"])
        else:
            self._delayed_link(role, link, delay)
        return host

    def _test_nets(self):
        return "%s or %s" % (TEST_NET, TEST_NET6) if self.ipv6 else str(TEST_NET)

    def _in_test_nets(self, address):
        if address.version == 6:
            return self.ipv6 and address in TEST_NET6
        return address in TEST_NET

    def _route_allowed(self, dst):
        if dst.version == 4:
            return dst.subnet_of(TEST_NET) or dst.subnet_of(LOOPBACK)
        return any(dst.subnet_of(net) for net in (TEST_NET6, LOOPBACK6, LINK_LOCAL6, MULTICAST6))

    def _delayed_link(self, role, link, delay):
        # The host's link -> its own bridge -> tap A -> hub -> wirefilter -> tap B -> br0.
        near, tap_a, tap_b = "b-" + role, "ta-" + role, "tb-" + role
        sock = os.path.join(self.folder, "vde-" + role)
        run(["ip", "-n", self.switch, "link", "add", near, "type", "bridge"])
        run(["ip", "-n", self.switch, "link", "set", link, "master", near, "up"])
        run(["ip", "-n", self.switch, "link", "set", near, "up"])
        in_switch = ["ip", "netns", "exec", self.switch]
        with open(os.path.join(self.folder, "vde_switch-%s.log" % role), "w") as log:
            subprocess.run(in_switch + ["vde_switch", "--daemon", "--hub", "--tap", tap_a, "--sock", sock],
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=COMMAND_S, check=True)
        self._wait_for_link(tap_a)
        with open(os.path.join(self.folder, "wirefilter-%s.log" % role), "w") as log:
            subprocess.run(in_switch + ["setsid", "-f", "sh", "-c", 'sleep infinity | exec wirefilter -v "$0" -d "$1"',
                                        "%s:tap://%s" % (sock, tap_b), delay],
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=COMMAND_S, check=True)
        self._wait_for_link(tap_b)
        run(["ip", "-n", self.switch, "link", "set", tap_a, "master", near, "up"])
        run(["ip", "-n", self.switch, "link", "set", tap_b, "master", "br0", "up"])

    def _wait_for_link(self, name):
        deadline = time.monotonic() + READY_S
        while time.monotonic() < deadline:
            if subprocess.run(["ip", "-n", self.switch, "link", "show", name], capture_output=True,
                              timeout=COMMAND_S).returncode == 0:
                return
            time.sleep(POLL_S * 4)
        raise RigError("%s did not appear in %s" % (name, self.switch))

    def pin_neighbours(self):
        """Permanent ARP entries between all hosts, so that no first packet to an
        address waits a round trip for ARP over a delayed link."""
        macs = {role: json.loads(run(["ip", "-n", host.namespace, "-j", "link", "show", "eth0"]))[0]["address"]
                for role, host in self.hosts.items()}
        for role, host in self.hosts.items():
            for other, peer in self.hosts.items():
                for address in peer.addresses if other != role else []:
                    run(["ip", "-n", host.namespace, "neigh", "replace", address, "lladdr", macs[other], "dev",
                         "eth0", "nud", "permanent"])

    def check_routes(self):
        """Every namespace: addresses only in the test and loopback ranges, and
        no route through a gateway or off its own links (no default route)."""
        for namespace in self.namespaces:
            for family in ("-4", "-6"):
                for route in json.loads(run(["ip", "-n", namespace, "-j", family, "route", "show", "table", "all"])
                                        or "[]"):
                    where = "%s: route %s" % (namespace, route)
                    if "gateway" in route or "via" in route or route.get("dst") == "default":
                        raise RigError(where + " leaves its links")
                    if family == "-6" and not self.ipv6:
                        raise RigError(where + " in a namespace without IPv6")
                    if route.get("type") == "multicast":
                        continue
                    dst = ipaddress.ip_network(route["dst"], strict=False)
                    if not self._route_allowed(dst):
                        raise RigError(where + " is outside %s" % self._test_nets())
            for entry in json.loads(run(["ip", "-n", namespace, "-j", "addr", "show"]) or "[]"):
                for info in entry.get("addr_info", []):
                    address = ipaddress.ip_address(info["local"])
                    own = address in LOOPBACK or address in LOOPBACK6 or (self.ipv6 and address in LINK_LOCAL6)
                    if not own and not self._in_test_nets(address):
                        raise RigError("%s: address %s is outside %s" % (namespace, address, self._test_nets()))

    def wait_reachable(self, host, address):
        """One ping through the link, bounded: the bridge and any delay are up."""
        deadline = time.monotonic() + READY_S
        while time.monotonic() < deadline:
            if subprocess.run(host.exec_prefix() + ["ping", "-c", "1", "-W", "1", "-q", address],
                              capture_output=True, timeout=COMMAND_S).returncode == 0:
                return
        raise RigError("%s cannot reach %s" % (host.namespace, address))

    def round_trip_ms(self, host, address, count=5):
        """The median of count pings, in ms."""
        out = run(host.exec_prefix() + ["ping", "-c", str(count), "-i", "0.05", address])
        times = sorted(float(word[5:]) for word in out.split() if word.startswith("time="))
        if not times:
            raise RigError("no ping answered: %s" % out)
        return times[len(times) // 2]

    def start_chatnet(self, chatnet, host, scenario, time_limit):
        return Chatnet(self, chatnet, host, scenario, time_limit)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=STOP_S)
        for namespace in reversed(self.namespaces):
            _delete_namespace(namespace)
        self.namespaces = []
        shutil.rmtree(self.folder, ignore_errors=True)
        if self in _open_rigs:
            _open_rigs.remove(self)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class Chatnet:
    """chatnet inside a host's namespace, allowed the test range, with a transcript."""

    def __init__(self, rig, chatnet, host, scenario, time_limit):
        self.folder = rig.folder
        self.host = host
        path = os.path.join(rig.folder, "scenario-%s.txt" % host.role)
        with open(path, "w") as f:
            f.write(scenario)
        self.transcript_path = os.path.join(rig.folder, "transcript-%s.txt" % host.role)
        addresses = [ipaddress.ip_address(a) for a in _scenario_addresses(scenario)]
        allow = [] if all(a in LOOPBACK or a in LOOPBACK6 for a in addresses) else ["--allow-net", str(TEST_NET)]
        if any(a in TEST_NET6 for a in addresses):
            allow += ["--allow-net", str(TEST_NET6)]
        self.process = subprocess.Popen(host.exec_prefix() + [chatnet] + allow + [
            "--time-limit", str(time_limit), "--transcript", self.transcript_path, path],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        rig.processes.append(self.process)
        line = read_first_line(self.process, READY_S)
        if not line.startswith(b"chatnet: ready"):
            self.stop()
            raise RigError("chatnet did not start: %r %s" % (line, self.process.stderr.read().decode()))

    def entries(self):
        with open(self.transcript_path) as f:
            text = f.read()
        return parse_transcript(text[:text.rfind("\n") + 1])  # a line still being written waits

    def wait_for(self, test, what, seconds):
        """The transcript once test(entries) holds; bounded by seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            entries = self.entries()
            if test(entries):
                return entries
            time.sleep(POLL_S)
        raise RigError("chatnet's transcript never showed %s" % what)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=STOP_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=STOP_S)


def self_check():
    """The route check catches a route through a gateway and a default route:
    None when it does, else what it missed."""
    for what, route in (("a gateway", ["198.18.64.0/24", "via", "198.18.0.9"]), ("a default route", ["default",
                                                                                                     "dev", "eth0"])):
        with Rig("check") as network:
            host = network.add_host("c", ["198.18.0.1"])
            network.check_routes()
            run(["ip", "-n", host.namespace, "route", "add"] + route)
            try:
                network.check_routes()
            except RigError:
                continue
            return "the route check let %s through" % what
    return None


def _scenario_addresses(scenario):
    return [line.split()[1].strip("[]") for line in scenario.splitlines() if line.split()[:1] == ["server"]]
