"""Scans over a real link: 50 ms each way between two network namespaces
(the rig of tests/netns/), beside the floor a visit cannot beat there: the
one-second pause plus two round trips (the connect, then the join's answer).

The server host serves 64 addresses from one chatnet, each listing an
operator as soon as the join comes. The round trip is measured by ping on
the same link; wall times are those of the whole opscan process.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "netns"))
import rig  # noqa: E402

CLIENT = "198.18.0.1"
SERVERS = ["198.18.2.%d" % i for i in range(1, 65)]
ONE_WAY = "50"
PAUSE_MS = 1000.0
FULL_ROUNDS = 5
NETWORK_LIMIT_S = 600
RUN_LIMIT_S = 60


class LinkBenchError(Exception):
    pass


def _scan_ms(opscan, client, servers, parallel):
    env = {key: value for key, value in os.environ.items() if not key.startswith("OPSCAN_")}
    command = client.exec_prefix() + [opscan, "-n", "--json", "-j", str(parallel), "-s", ",".join(servers),
                                      "lobby"]
    started = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=RUN_LIMIT_S)
    took = (time.monotonic() - started) * 1000.0
    if done.returncode != 0 or done.stdout.count(b'"result":"operator"') != len(servers):
        raise LinkBenchError("%d servers over the link: exit status %d, %r" %
                             (len(servers), done.returncode, done.stdout[:200]))
    return took


def measure_link(build, smoke):
    """{round_trip, floor, alone, parallel_64} in ms (medians), or raises LinkBenchError;
    None, with the reason, where namespaces cannot be made."""
    why_not = rig.can_make_namespaces()
    if why_not:
        return None, why_not
    rig.sweep_dead_rigs()
    opscan = os.path.join(build, "opscan")
    scenario = "".join("server %s\n  channel lobby\n    member the_operator 0012\n" % a for a in SERVERS)
    rounds = 1 if smoke else FULL_ROUNDS
    with rig.Rig("bench") as network:
        client = network.add_host("c", [CLIENT])
        server = network.add_host("s", SERVERS, delay=ONE_WAY)
        network.pin_neighbours()
        network.check_routes()
        network.wait_reachable(client, SERVERS[0])
        network.start_chatnet(os.path.join(build, "chatnet"), server, scenario, NETWORK_LIMIT_S)
        round_trip = network.round_trip_ms(client, SERVERS[0], 5 if smoke else 21)
        samples = {"alone": [], "parallel_64": []}
        for _ in range(rounds):
            samples["alone"].append(_scan_ms(opscan, client, SERVERS[:1], 1))
            samples["parallel_64"].append(_scan_ms(opscan, client, SERVERS, 64))
    figures = {key: statistics.median(values) for key, values in samples.items()}
    figures["round_trip"] = round_trip
    figures["floor"] = PAUSE_MS + 2 * round_trip
    return figures, None
