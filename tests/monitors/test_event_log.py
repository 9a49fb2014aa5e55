"""The exporter's event log: with --log-format (or --log-level) every line
it writes to standard error over a whole run (the start, probes, a refused
target, a reload that fails and one that works, SIGTERM) is one event in
logfmt or JSON, with time, level and msg first and the keys exporters use;
a flood of refusals is cut to a line a second with the count left out."""

import datetime
import json
import os
import re
import signal
import tempfile
import time
import unittest

from chat_network import start_network
from exporter_runs import Exporter
from test_exporter import probe_path

SCENARIO = """
server %1
  channel lobby
    member alice 0012
server %2 down
"""

QUOTED_CHANNEL = 'x "y"=z \\ w'  # a blank, quotes, '=' and a backslash: a value logfmt must quote
LOGFMT_PAIR = re.compile(r'([A-Za-z_]+)=("(?:[^"\\]|\\.)*"|[^ "=]+)(?: |$)')


def logfmt(line):
    """The line's keys and values in order; fails on anything logfmt does not allow."""
    pairs, at = [], 0
    while at < len(line):
        match = LOGFMT_PAIR.match(line, at)
        if match is None:
            raise ValueError("not logfmt at %d: %r" % (at, line))
        value = match.group(2)
        if value.startswith('"'):
            value = re.sub(r"\\(.)", r"\1", value[1:-1])
        pairs.append((match.group(1), value))
        at = match.end()
    return pairs


class EventLog(unittest.TestCase):
    def run_exporter(self, form):
        network = start_network(self, SCENARIO)
        folder = tempfile.TemporaryDirectory(prefix="monitors-events-")
        self.addCleanup(folder.cleanup)
        servers = os.path.join(folder.name, "servers.txt")
        with open(servers, "w") as f:
            f.write("%s\n%s\n" % (network.addr(1), network.addr(2)))
        ready = "msg=listening" if form == "logfmt" else '"msg":"listening"'
        exporter = Exporter(self, ["--log-format=" + form, "--log-level=debug", "-S", servers, "lobby"],
                            ready=ready)
        for target in (1, 2):
            self.assertEqual(200, exporter.get(probe_path(network.addr(target)))[0])
        self.assertEqual(200, exporter.get(probe_path(network.addr(1), QUOTED_CHANNEL))[0])
        for _ in range(5):  # one line, the rest counted
            self.assertEqual(403, exporter.get(probe_path("127.0.0.1:1"))[0])
        with open(servers, "w") as f:
            f.write("not an address at all\n")
        exporter.signal(signal.SIGHUP)
        deadline = time.monotonic() + 10
        while "reload failed" not in exporter.stderr() and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(servers, "w") as f:
            f.write("%s\n" % network.addr(1))
        exporter.signal(signal.SIGHUP)
        while "reloaded" not in exporter.stderr() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(1.1)
        self.assertEqual(403, exporter.get(probe_path("127.0.0.1:1"))[0])
        self.assertEqual(0, exporter.stop())
        return network, exporter.stderr()

    def check(self, network, events):
        for keys in events:
            self.assertEqual([key for key, _ in keys[:3]], ["time", "level", "msg"])
            stamp = dict(keys)["time"]
            datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
        said = [(dict(keys)["level"], dict(keys)["msg"]) for keys in events]
        self.assertEqual(said, [("info", "started"), ("info", "listening"), ("debug", "probe"), ("debug", "probe"),
                                ("debug", "probe"), ("warn", "request refused"), ("warn", "reload failed"),
                                ("info", "reloaded"), ("warn", "request refused"), ("info", "stopping"),
                                ("info", "stopped")])
        listening, good, bad, quoted, refused, failed, _, again = (dict(events[n]) for n in range(1, 9))
        # The console's escape of a backslash, then the format's own quoting around it.
        self.assertEqual((quoted["channel"], quoted["result"]), ('x "y"=z \\x5c w', "channel_missing"))
        self.assertRegex(listening["address"], r"^http://127\.0\.0\.1:\d+/$")
        self.assertEqual((good["target"], good["address"], good["result"]), (network.addr(1), network.addr(1),
                                                                             "operator"))
        self.assertEqual((bad["target"], bad["result"]), (network.addr(2), "unreachable"))
        self.assertGreater(float(good["duration_seconds"]), 0.9)
        self.assertEqual((refused["status"], refused["reason"], refused["left_out"]),
                         ("403", "target 127.0.0.1:1 is not in the server list", "0"))
        self.assertEqual(again["left_out"], "4")
        self.assertRegex(failed["reason"], r"servers\.txt:1: ")

    def test_logfmt(self):
        network, err = self.run_exporter("logfmt")
        lines = err.splitlines()
        self.check(network, [logfmt(line) for line in lines])

    def test_json(self):
        network, err = self.run_exporter("json")
        events = []
        for line in err.splitlines():
            fields = json.loads(line)
            events.append([(key, str(value)) for key, value in fields.items()])
        self.check(network, events)
        self.assertIsInstance(json.loads(err.splitlines()[2])["duration_seconds"], float)


if __name__ == "__main__":
    unittest.main()
