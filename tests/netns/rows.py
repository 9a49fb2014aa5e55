"""What must hold on a real link: one row per case, with the exact results
expected, each run on a network of its own (rig.py). Time bounds come from
chatnet's transcript and opscan's JSON (or its text), never from sleeps."""
import collections
import json
import os
import re
import subprocess
import time

import rig

CLIENT = "198.18.0.1"
SERVERS = ["198.18.1.%d" % i for i in range(1, 10)]
CLIENT6 = "fd00::100"
SERVERS6 = ["fd00::1:%d" % i for i in range(1, 10)]
NAME = "chat.i32.test"  # in the client's own hosts file, during one run
ATTEMPT_DELAY_MS = 250  # Happy Eyeballs' wait before the next address
LOOPBACK_SERVERS = ["127.0.0.%d" % i for i in range(1, 10)]
NETWORK_S = 120  # chatnet's own time limit: it outlives no row
RUN_S = 60       # the longest any one opscan run may take before the row fails
_MARK = re.compile(r"%([1-9])")

Row = collections.namedtuple("Row", "number title link expect run ipv6", defaults=(False,))


class RowFailed(Exception):
    pass


def check(condition, why):
    if not condition:
        raise RowFailed(why)


# --- scenarios ---------------------------------------------------------------

NINE = """\
server %1
  channel lobby
    member bob 0006
    member alice 0012
server %2 down
server %3
  channel lobby
    member carol 0000
    member dave 0002
server %4
  channel lobby full
server %5
  channel other
server %6
  channel lobby restricted
server %7
  channel lobby error
server %8
  channel lobby
    member eve 0000
  logon
  join
  answer
  close
server %9
  logon
  join
  send "1099 odd \\"line\\"\\r\\n"
"""
NINE_RESULTS = ["operator", "unreachable", "operator", "channel_full", "channel_missing", "channel_restricted",
                "error", "no_operator", "unhandled_event"]


def answered_after(pause_ms, operator, number):
    return ("server %%%d\n  channel lobby\n    member %s 0012\n  logon\n  join\n  pause %d\n  answer\n  hold\n"
            % (number, operator, pause_ms))


def members(names, flags="0000"):
    return "".join("1001 member %s %s\\r\\n" % (name, flags) for name in names)


HEADER = '2010 self Guest 0000\\r\\n1007 entered \\"lobby\\"\\r\\n'


def cut_list(number, early_operator):
    """A list of 20 members sent 400 ms after the join, an operator 600 ms later."""
    first = members("m%02d" % i for i in range(1, 11))
    first += members(["early_op"], "0012") if early_operator else ""
    first += members("m%02d" % i for i in range(11, 21))
    return ('server %%%d\n  logon\n  join\n  pause 400\n  send "%s%s"\n  pause 600\n  send "%s"\n  hold\n'
            % (number, HEADER, first, members(["late_op"], "0012")))


BURSTS, BURST_MEMBERS, BURST_PAUSE_MS = 10, 500, 275


def long_list():
    """5,000 members in bursts 275 ms apart (longer than 250 ms, shorter than twice a
    150 ms connect), the one operator last; then silence."""
    names = ["u%04d" % i for i in range(1, BURSTS * BURST_MEMBERS)]
    steps = []
    for burst in range(BURSTS):
        part = names[burst * BURST_MEMBERS:(burst + 1) * BURST_MEMBERS]
        text = members(part) + (members(["last_op"], "0012") if burst == BURSTS - 1 else "")
        if burst:
            steps.append("  pause %d\n" % BURST_PAUSE_MS)
        steps.append('  send "%s%s"\n' % (HEADER if burst == 0 else "", text))
    return "server %1\n  logon\n  join\n" + "".join(steps) + "  hold\n"


# --- one network per row -----------------------------------------------------

class Network:
    """A client host and a server host (addresses SERVERS[:count]) on one bridge,
    chatnet serving the scenario on the server host."""

    def __init__(self, tools, tag, scenario, count, delay=None, ipv6=False, addresses=None):
        self.tools = tools
        self.rig = rig.Rig(tag + ("v6" if ipv6 else ""), ipv6=ipv6)
        try:
            self.client = self.rig.add_host("c", [CLIENT6, CLIENT] if ipv6 else [CLIENT])
            self.addresses = addresses or (SERVERS6 if ipv6 else SERVERS)[:count]
            self.server = self.rig.add_host("s", self.addresses, delay=delay)
            self.rig.pin_neighbours()
            self.rig.check_routes()
            self.rig.wait_reachable(self.client, self.addresses[0])
            text = _MARK.sub(lambda m: self.addresses[int(m.group(1)) - 1], scenario)
            self.chatnet = self.rig.start_chatnet(tools.chatnet, self.server, text, NETWORK_S)
        except BaseException:
            self.rig.close()
            raise

    def close(self):
        self.rig.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def entries(self):
        """The servers as opscan's list writes them: an IPv6 address in brackets."""
        return ["[%s]" % a if ":" in a else a for a in self.addresses]

    def opscan(self, arguments, servers=None, hosts=None, resolver=None):
        etc = {"hosts": hosts, "resolv.conf": resolver}
        return start_opscan(self.tools, self.client, arguments, servers or self.entries(),
                            {name: text for name, text in etc.items() if text is not None})


def start_opscan(tools, host, arguments, servers, etc=None):
    """opscan on the host; `etc` maps names of files in /etc (hosts,
    resolv.conf) to the text the run reads there instead, each bind-mounted in
    a mount namespace of the run's own so that the machine's files never change."""
    env = {key: value for key, value in os.environ.items() if not key.startswith("OPSCAN_")}
    command = [tools.opscan, "-n", "-s", ",".join(servers)] + arguments + ["lobby"]
    mounts = []
    for name, text in sorted((etc or {}).items()):
        path = os.path.join(host.rig.folder, "%s-%d" % (name, len(host.rig.processes)))
        with open(path, "w") as f:
            f.write(text)
        mounts.append('mount --bind "%s" /etc/%s' % (path, name))
    if mounts:
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   " && ".join(mounts) + ' && exec "$@"', "sh"] + command
    command = host.exec_prefix() + command
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, text=True)
    host.rig.processes.append(process)
    return process


def finish(process, seconds=RUN_S):
    try:
        out, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate(timeout=rig.STOP_S)
        raise RowFailed("opscan still ran after %d s" % seconds)
    check(process.returncode == 0, "opscan exited %d: %s" % (process.returncode, err.strip()))
    return out


def json_lines(process, seconds=RUN_S):
    return [json.loads(line) for line in finish(process, seconds).splitlines()]


def results(lines):
    return [line["result"] for line in lines]


def in_list_order(lines, servers):
    check([line["server"] for line in lines] == servers, "output out of list order: %s" % lines)


def loopback_results(tools, scenario, arguments, cache={}):
    """The same scenario and options on the client's own loopback, as a reference."""
    key = (scenario, tuple(arguments))
    if key not in cache:
        with rig.Rig("lo") as loopback:
            host = loopback.add_host("c", [CLIENT])
            text = _MARK.sub(lambda m: LOOPBACK_SERVERS[int(m.group(1)) - 1], scenario)
            network = loopback.start_chatnet(tools.chatnet, host, text, NETWORK_S)
            lines = json_lines(start_opscan(tools, host, arguments, LOOPBACK_SERVERS))
            network.stop()
        cache[key] = results(lines)
    return cache[key]


# --- reading the transcript ---------------------------------------------------

def connection_of(entries, address, nth=0):
    by_connection = collections.OrderedDict()
    for entry in entries:
        if entry.address == address:
            by_connection.setdefault(entry.connection, []).append(entry)
    connections = list(by_connection.values())
    return connections[nth] if nth < len(connections) else []


def joined(entries, address, nth=0):
    return any(e.event == "recv" and b"/join " in e.data for e in connection_of(entries, address, nth))


def join_ms(connection):
    return next(e.ms for e in connection if e.event == "recv" and b"/join " in e.data)


def visit_ms(connection, server_ms, line):
    """A time on chatnet's clock as ms into the client's visit: the logon is sent
    when the connect ends, and reaches chatnet after the same one-way delay as
    any later byte."""
    logon = next(e.ms for e in connection if e.event == "recv")
    return server_ms - logon + (line.get("connect_ms") or 0.0)


# --- the rows -----------------------------------------------------------------

def row_round_trip(tools, row):
    arguments = ["-j", "9", "--json"]
    check(loopback_results(tools, NINE, arguments) == row.expect, "loopback differs from the table")
    with Network(tools, "r1", NINE, 9, delay=row.link, ipv6=row.ipv6) as network:
        lines = json_lines(network.opscan(arguments))
    check(results(lines) == row.expect, "results %s" % results(lines))
    round_trip, jitter = 100.0, 10.0  # 50 ms each way, each within 5 ms
    for line in lines:
        if line["connect_ms"] is None:
            continue
        # At least the pause and the two round trips it measured (elapsed_ms is whole ms), and
        # never less than two of the shortest round trips the link allows.
        floor = 1000 + max(2 * (round_trip - jitter), line["connect_ms"] + (line["answer_ms"] or 0) - 1)
        check(line["elapsed_ms"] >= floor, "%s took %s ms" % (line["server"], line["elapsed_ms"]))
        for field in ("connect_ms", "answer_ms"):
            if line[field] is not None:
                check(abs(line[field] - round_trip) <= 15, "%s: %s %s" % (line["server"], field, line[field]))


def row_loss(tools, row):
    arguments = ["-j", "9", "-t", "30", "--json"]
    check(loopback_results(tools, NINE, arguments) == row.expect, "loopback differs from the table")
    with Network(tools, "r2", NINE, 9, ipv6=row.ipv6) as network:
        network.server.lose(10)
        lines = json_lines(network.opscan(arguments))
    check(results(lines) == row.expect, "results %s" % results(lines))


def row_vanish_after_join(tools, row):
    scenario = answered_after(300, "alice", 1) + answered_after(500, "bob", 2)
    with Network(tools, "r3", scenario, 2, ipv6=row.ipv6) as network:
        first, second = network.addresses
        process = network.opscan(["-t", "2", "--json"])
        network.chatnet.wait_for(lambda entries: joined(entries, first), "the first join", 10)
        network.server.vanish([first])
        network.chatnet.wait_for(lambda entries: joined(entries, second), "the second join", 10)
        sockets = [os.readlink(os.path.join("/proc/%d/fd" % process.pid, fd)).startswith("socket:")
                   for fd in os.listdir("/proc/%d/fd" % process.pid)]
        lines = json_lines(process)
        entries = network.chatnet.entries()
    check(results(lines) == row.expect, "results %s" % results(lines))
    check(sum(sockets) == 1, "%d sockets open while the second server was visited" % sum(sockets))
    connection = connection_of(entries, first)
    after_join = lines[0]["elapsed_ms"] - visit_ms(connection, join_ms(connection), lines[0])
    check(abs(after_join - 2000) <= 100, "timeout %.1f ms after the join" % after_join)


def both_families():
    """One server host with an IPv4 and an IPv6 address, the same operator on
    each; the family that must not answer has its connects dropped."""
    return "".join("server %s\n  channel lobby\n    member alice 0002\n" % at for at in ("%1", "[%2]"))


def happy_eyeballs(tools, tag, silent_family):
    four, six = SERVERS[0], SERVERS6[0]
    silent, answering = (six, four) if silent_family == 6 else (four, six)
    hosts = "%s %s\n%s %s\n" % (six, NAME, four, NAME)
    with Network(tools, tag, both_families(), 2, ipv6=True, addresses=[four, six]) as network:
        network.server.drop_syn([silent])
        log = os.path.join(network.rig.folder, "opscan.log")
        raced = json_lines(network.opscan(["-t", "3", "--json", "-l", log], [NAME], hosts))
        kept = json_lines(network.opscan(["-t", "1", "--json", "-%d" % silent_family], [NAME], hosts))
        with open(log) as f:
            log_text = f.read()
    check(results(raced) == ["operator"], "results %s" % results(raced))
    line = raced[0]
    check((line["address"], line["family"]) == (answering, 10 - silent_family), "connected to %s" % line)
    # The silent address first: the next begins 250 ms later and connects within one round trip of the link.
    check(line["connect_ms"] <= ATTEMPT_DELAY_MS + 50, "connected after %s ms" % line["connect_ms"])
    check("Trying %s port" % answering in log_text and "Connected to %s port" % answering in log_text,
          "the log does not say which address connected: %s" % log_text)
    check(results(kept) == ["unreachable"] and kept[0]["address"] == silent,
          "kept to the silent family: %s" % kept)
    return line["connect_ms"]


def row_lookup_never_answers(tools, row):
    """A name that only the resolver could answer, whose server drops every
    query: -m ends the visit there, unreachable, and the run with it."""
    with Network(tools, "r14", "server %1\n  channel lobby\n    member alice 0002\n", 1) as network:
        resolver = network.addresses[0]
        network.server.nft(["ip daddr %s udp dport 53 drop" % resolver])
        log = os.path.join(network.rig.folder, "opscan.log")
        started = time.monotonic()
        lines = json_lines(network.opscan(["-m", "1", "--json", "-l", log], ["silent.i32.test"], hosts="",
                                          resolver="nameserver %s\noptions timeout:5 attempts:2\n" % resolver))
        took = time.monotonic() - started
        with open(log) as f:
            log_text = f.read()
    check(results(lines) == row.expect, "results %s" % results(lines))
    check(lines[0]["address"] is None and abs(lines[0]["elapsed_ms"] - 1000) <= 100,
          "the visit: %s" % lines[0])
    check(took < 2.0, "the run took %.1f s" % took)
    check("name lookup timed out" in log_text, "the log: %s" % log_text)


def row_refusing_aaaa(tools, row):
    """A refused address moves the race on at once, without the attempt delay."""
    four, six = SERVERS[0], SERVERS6[0]
    hosts = "%s %s\n%s %s\n" % (six, NAME, four, NAME)
    with Network(tools, "r15", both_families(), 2, ipv6=True, addresses=[four, six]) as network:
        network.server.reset([six])
        lines = json_lines(network.opscan(["-t", "3", "--json"], [NAME], hosts))
    check(results(lines) == row.expect, "results %s" % results(lines))
    check((lines[0]["address"], lines[0]["family"]) == (four, 4), "connected to %s" % lines[0])
    check(lines[0]["connect_ms"] < ATTEMPT_DELAY_MS / 5, "connected after %s ms" % lines[0]["connect_ms"])


def row_silent_aaaa(tools, row):
    happy_eyeballs(tools, "r9", 6)


def row_silent_a(tools, row):
    happy_eyeballs(tools, "r10", 4)


def row_vanish_before_connect(tools, row):
    scenario = answered_after(0, "alice", 1) + answered_after(0, "bob", 2)
    with Network(tools, "r4", scenario, 2) as network:
        network.server.drop_syn([network.addresses[0]])
        lines = json_lines(network.opscan(["-t", "1", "--json"]))
    check(results(lines) == row.expect, "results %s" % results(lines))
    check(abs(lines[0]["elapsed_ms"] - 1000) <= 100, "unreachable after %s ms" % lines[0]["elapsed_ms"])


def row_reset_mid_list(tools, row):
    with Network(tools, "r5", cut_list(1, False) + cut_list(2, True), 2) as network:
        first, second = network.addresses
        process = network.opscan(["-t", "5", "--json"])
        network.chatnet.wait_for(lambda entries: joined(entries, first), "the first join", 10)
        network.server.reset([first])
        network.chatnet.wait_for(lambda entries: joined(entries, second), "the second join", 10)
        network.server.reset([first, second])
        lines = json_lines(process)
        entries = network.chatnet.entries()
    # A cut list is connection_lost, never the no_operator of a list that ended.
    check(results(lines) == row.expect, "results %s, expected %s" % (results(lines), row.expect))
    check(lines[1]["user"] == "early_op", "operator %s" % lines[1].get("user"))
    connection = connection_of(entries, first)
    sent = next(e.ms for e in connection if e.event == "sent")
    late = lines[0]["elapsed_ms"] - visit_ms(connection, sent, lines[0])
    # elapsed_ms is whole ms, and chatnet stamps a write once it returned: a little below 0 is at once.
    check(-5 <= late <= 150, "the visit ended %.1f ms after the list was cut" % late)


def row_long_list(tools, row):
    with Network(tools, "r6", long_list(), 1, delay=row.link) as network:
        lines = json_lines(network.opscan(["--all", "-t", "30", "--json"]))
    check(results(lines) == row.expect, "results %s" % results(lines))
    line = lines[0]
    check(line.get("users") == BURSTS * BURST_MEMBERS, "users %s" % line.get("users"))
    check([o["user"] for o in line.get("operators", [])] == ["last_op"], "operators %s" % line.get("operators"))
    check(line["connect_ms"] * 2 > BURST_PAUSE_MS, "connect %s ms: the bursts do not test the quiet time"
          % line["connect_ms"])


WATCH_PERIOD_S, WATCH_ROUNDS = 3, 8
WAS = re.compile(r" \(was (.*)\)$")


def watch_line(line):
    """TIME SERVER RESULT[ DETAIL][ (was RESULT[ DETAIL])] as (time, result, changed), or None."""
    was = WAS.search(line)
    words = (line[:was.start()] if was else line).split(" ")
    return (words[0], words[2], was is not None) if len(words) >= 3 else None


def row_watch(tools, row):
    scenario = "server %1\n  channel lobby\n    member alice 0012\n"
    with Network(tools, "r7", scenario, 1) as network:
        address = network.addresses[0]
        process = network.opscan(["--watch", str(WATCH_PERIOD_S), "-t", "2", "--count", str(WATCH_ROUNDS)])
        network.chatnet.wait_for(lambda e: connection_of(e, address), "round 1", 10)
        round_one = time.monotonic()
        network.chatnet.wait_for(lambda e: any(x.event == "eof" for x in connection_of(e, address, 1)),
                                 "round 2's end", 10)
        network.server.vanish([address])  # before round 3
        # Nothing reaches chatnet while the partition lasts, so its end is set by the schedule:
        # after round 5's visit (2 s from 4 periods in), before round 6 (5 periods in).
        time.sleep(max(0.0, round_one + 4 * WATCH_PERIOD_S + 2.5 - time.monotonic()))
        network.server.heal()
        out = finish(process, WATCH_PERIOD_S * WATCH_ROUNDS + 20)
    text, _, summary = out.partition("\n\n")
    lines = [watch_line(line) for line in text.splitlines()]
    check(lines and all(lines), "lines %r" % text)
    start = _seconds(lines[0][0])
    got = [(round((_seconds(stamp) - start) / WATCH_PERIOD_S) + 1, kind, changed) for stamp, kind, changed in lines]
    check(got[0] == (1, "operator", False), "round 1: %s" % got[:1])
    check(got[1][0] == 3 and got[1][1] in ("timeout", "unreachable") and got[1][2], "round 3: %s" % got)
    middle = got[2:-1]
    check(all(r in (4, 5) and kind in ("timeout", "unreachable") for r, kind, _ in middle), "rounds 4-5: %s" % got)
    check(got[-1] == (6, "operator", True), "round 6: %s" % got)
    longest = summary_cell(summary, address, "longest")
    check(re.fullmatch(r"\d+(\.\d+)?", longest or "") and abs(float(longest) - 3 * WATCH_PERIOD_S) <= 1,
          "longest run without an operator %r in the summary:\n%s" % (longest, summary))


def summary_cell(summary, first_cell, label):
    """The cell of a row of an aligned table that lies under the header starting with label."""
    lines = summary.splitlines()
    header = next((line for line in lines if label in line), "")
    row_text = next((line for line in lines if line.split()[:1] == [first_cell]), "")
    if label not in header:
        return None
    start = header.index(label)
    end = header.find("  ", start)
    end = len(header) if end < 0 else end
    return next((m.group() for m in re.finditer(r"\S+", row_text) if m.start() < end and m.end() > start), None)


def _seconds(stamp):
    return time.mktime(time.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ"))


def row_parallel_vanish(tools, row):
    scenario = "".join(answered_after(200 + 100 * k, "op%d" % k, k) for k in range(1, 10))
    vanishing = [2, 5, 8]
    with Network(tools, "r8", scenario, 9) as network:
        addresses = network.addresses
        plain = json_lines(network.opscan(["-j", "9", "-t", "2", "--json"]))
        process = network.opscan(["-j", "9", "-t", "2", "--json"])
        gone = [addresses[k - 1] for k in vanishing]
        network.chatnet.wait_for(lambda entries: all(joined(entries, a, 1) for a in gone), "the joins", 10)
        network.server.vanish(gone)
        faulty = json_lines(process)
    check(results(plain) == ["operator"] * 9, "without the fault: %s" % results(plain))
    check(results(faulty) == row.expect, "results %s" % results(faulty))
    in_list_order(plain, addresses)
    in_list_order(faulty, addresses)
    for k in range(1, 10):
        if k not in vanishing:
            drift = faulty[k - 1]["elapsed_ms"] - plain[k - 1]["elapsed_ms"]
            check(abs(drift) <= 30, "server %d reported %d ms later with the fault" % (k, drift))


ROWS = [
    Row(1, "100 ms round trip, 9 servers, -j 9 --json", "50+5", NINE_RESULTS, row_round_trip),
    Row(2, "10 % loss each way, 9 servers, -t 30", None, NINE_RESULTS, row_loss),
    Row(3, "a server vanishes after the join, -t 2", None, ["timeout", "operator"], row_vanish_after_join),
    Row(4, "a server vanishes before the connect, -t 1", None, ["unreachable", "operator"],
        row_vanish_before_connect),
    Row(5, "a reset in the middle of the member list", None, ["connection_lost", "operator"],
        row_reset_mid_list),
    Row(6, "--all over a 150 ms round trip, 5,000 members", "75", ["operator"],
        row_long_list),
    Row(7, "a watch across a partition that heals", None, ["operator", "timeout|unreachable",
                                                                          "operator"], row_watch),
    Row(8, "-j 9, three of nine servers vanish mid-visit", None,
        ["operator", "timeout", "operator", "operator", "timeout", "operator", "operator", "timeout", "operator"],
        row_parallel_vanish),
    Row(9, "a name whose AAAA is silent and A answers; -6 fails", None, ["operator"], row_silent_aaaa),
    Row(10, "a name whose A is silent and AAAA answers; -4 fails", None, ["operator"], row_silent_a),
    Row(11, "row 1 over IPv6", "50+5", NINE_RESULTS, row_round_trip, True),
    Row(12, "row 2 over IPv6", None, NINE_RESULTS, row_loss, True),
    Row(13, "row 3 over IPv6", None, ["timeout", "operator"], row_vanish_after_join, True),
    Row(14, "a name whose lookup never answers, -m 1", None, ["unreachable"], row_lookup_never_answers),
    Row(15, "a name whose AAAA refuses: its A at once", None, ["operator"], row_refusing_aaaa),
]

