"""The shipped Icinga 2 CheckCommand (contrib/icinga2/opscan.conf) in a real
Icinga 2 (Debian's icinga2): the daemon validates a configuration of this
test's own that includes it, then runs one service per network state
against chatnet, and the state, the output and the performance data are
read back from Icinga 2's own perfdata writer."""

import os
import re
import subprocess
import unittest

import e2e_config
from chat_network import start_network
from real_tools import start_server, temporary_folder, wait_until
from scenarios import MONITORED

ICINGA2 = "/usr/sbin/icinga2"
COMMAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib", "icinga2", "opscan.conf")

CONFIG = """\
include <itl>
include "{command}"

object CheckerComponent "checker" {{ }}
object FileLogger "log" {{
  path = "{d}/icinga2.log"
  severity = "information"
}}
object PerfdataWriter "perfdata" {{
  service_perfdata_path = "{d}/perfdata/service"
  service_temp_path = "{d}/perfdata/service.tmp"
  host_perfdata_path = "{d}/perfdata/host"
  host_temp_path = "{d}/perfdata/host.tmp"
  service_format_template = {template}
  rotation_interval = 1s
}}
object Host "chatnet" {{
  check_command = "dummy"
  address = "127.0.0.1"
}}
{services}
"""

# Fields apart by tabs; the output last, since it spans lines.
TEMPLATE = ('"SERVICE::$service.name$\\tSTATE::$service.state_id$\\tPERFDATA::$service.perfdata$'
            '\\tOUTPUT::$service.output$\\tEND::"')

SERVICE = """\
object Service "{name}" {{
  host_name = "chatnet"
  check_command = "opscan"
  max_check_attempts = 1
  check_interval = 1s
  retry_interval = 1s
  vars.opscan_binary = "{opscan}"
  vars.opscan_channel = "lobby"
{vars}}}
"""

# Every path the daemon writes, inside the test's folder; it runs as whoever runs the test.
PATHS = {"DataDir": "var/lib", "CacheDir": "var/cache", "LogDir": "var/log", "SpoolDir": "var/spool",
         "InitRunDir": "var/run"}


def daemon_command(d, *more):
    defines = []
    for constant, path in PATHS.items():
        defines += ["-D", "%s=%s" % (constant, os.path.join(d, path))]
    user = subprocess.run(["id", "-un"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    group = subprocess.run(["id", "-gn"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    return [ICINGA2, "daemon", "-c", os.path.join(d, "icinga2.conf"), "-D", "RunAsUser=" + user,
            "-D", "RunAsGroup=" + group] + defines + list(more)


def read_results(folder):
    """{service: (state, perfdata, output)} from the first check of each, in
    the rotated files and the one being written."""
    results = {}
    names = sorted(os.listdir(folder))
    for name in [n for n in names if n != "service.tmp"] + ["service.tmp"]:
        if not name.startswith("service"):
            continue
        try:
            with open(os.path.join(folder, name), errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            continue
        for record in re.findall(r"SERVICE::(.*?)\tSTATE::(\d)\tPERFDATA::(.*?)\tOUTPUT::(.*?)\tEND::", text, re.S):
            results.setdefault(record[0], record[1:])
    return results


class Icinga2RunsTheCheck(unittest.TestCase):
    def test_ok_warning_critical_and_unknown_as_icinga2_sees_them(self):
        network = start_network(self, MONITORED)
        a = network.addr
        d = temporary_folder(self, "monitors-icinga2-")
        for path in list(PATHS.values()) + ["perfdata"]:
            os.makedirs(os.path.join(d, path))
        # name: (the service's vars, state, the output's first line, perfdata without the time)
        cases = {
            "ok": ('vars.opscan_servers = "%s,%s"' % (a(1), a(2)), 0,
                   "OPSCAN OK - 2 of 2 servers see an operator in lobby",
                   ["with_operator=2;;;0;2", "without_operator=0;0;1;0;2"]),
            "warning": ('vars.opscan_servers = "%s,%s,%s"' % (a(1), a(3), a(4)), 1,
                        "OPSCAN WARNING - 1 of 3 servers see an operator in lobby",
                        ["with_operator=1;;;0;3", "without_operator=2;0;2;0;3", "unreachable=1;;;0;3",
                         "channel_full=1;;;0;3"]),
            # An array is one --servers value, not the option once per server.
            "list": ('vars.opscan_servers = [ "%s", "%s", "%s" ]' % (a(1), a(2), a(4)), 1,
                     "OPSCAN WARNING - 2 of 3 servers see an operator in lobby",
                     ["with_operator=2;;;0;3", "without_operator=1;0;2;0;3", "channel_full=1;;;0;3"]),
            "critical": ('vars.opscan_servers = "%s %s"\n  vars.opscan_parallel = 1' % (a(3), a(4)), 2,
                         "OPSCAN CRITICAL - 0 of 2 servers see an operator in lobby",
                         ["with_operator=0;;;0;2", "without_operator=2;0;1;0;2", "unreachable=1;;;0;2",
                          "channel_full=1;;;0;2"]),
            "thresholds": ('vars.opscan_servers = "%s,%s,%s"\n  vars.opscan_warning = "2"\n'
                           '  vars.opscan_critical = "@3:"\n  vars.opscan_all = true' % (a(1), a(3), a(4)), 0,
                           "OPSCAN OK - 1 of 3 servers see an operator in lobby",
                           ["with_operator=1;;;0;3", "without_operator=2;2;@3:;0;3", "unreachable=1;;;0;3",
                            "channel_full=1;;;0;3"]),
            "silent_cut": ('vars.opscan_servers = "%s,%s"\n  vars.opscan_max_time = "1.5"' % (a(1), a(5)), 1,
                           "OPSCAN WARNING - 1 of 2 servers see an operator in lobby",
                           ["with_operator=1;;;0;2", "without_operator=1;0;1;0;2", "timeout=1;;;0;2"]),
            # -4 as the Monitoring Plugins' commands pass it: an IPv4 list is checked as ever.
            "ipv4_only": ('vars.opscan_servers = "%s,%s"\n  vars.opscan_ipv4 = true' % (a(1), a(2)), 0,
                          "OPSCAN OK - 2 of 2 servers see an operator in lobby",
                          ["with_operator=2;;;0;2", "without_operator=0;0;1;0;2"]),
            "bad_range": ('vars.opscan_servers = "%s"\n  vars.opscan_warning = "5:1"' % a(1), 3,
                          "OPSCAN UNKNOWN - --warning: not a range (N, N:, ~:N, N:M or @N:M)", None),
        }
        services = "".join(SERVICE.format(name=name, opscan=e2e_config.opscan_command[0], vars="  %s\n" % c[0])
                           for name, c in cases.items())
        # The command line the arguments make, as echo shows it: defaults, order, a set_if left out.
        services += SERVICE.format(name="argv", opscan="/bin/echo",
                                   vars='  vars.opscan_servers = [ "%s", "%s" ]\n  vars.opscan_warning = "~:1"\n'
                                   % (a(1), a(2)))
        # Without opscan_servers the function gives nothing, and Icinga 2 leaves --servers out.
        services += SERVICE.format(name="argv_file", opscan="/bin/echo", vars='  vars.opscan_servers_file = "s.txt"\n')
        with open(os.path.join(d, "icinga2.conf"), "w") as f:
            f.write(CONFIG.format(command=os.path.abspath(COMMAND), d=d, template=TEMPLATE, services=services))

        validated = subprocess.run(daemon_command(d, "-C"), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   timeout=120, text=True)
        self.assertEqual(0, validated.returncode, validated.stdout[-3000:])
        self.assertNotIn("warning/", validated.stdout)  # the services name the shipped command, or this fails

        log = os.path.join(d, "daemon.out")
        icinga2 = start_server(self, daemon_command(d), log)
        perfdata = os.path.join(d, "perfdata")
        results = wait_until(lambda: (lambda r: r if len(r) == len(cases) + 2 else None)(read_results(perfdata)),
                             "a check result of every service", process=icinga2, log_path=log)
        for name, (_, state, first, perf) in cases.items():
            with self.subTest(name):
                got_state, got_perf, output = results[name]
                self.assertEqual(str(state), got_state, output)
                lines = output.split("\n")
                if perf is None:
                    # Icinga 2 reads standard error with standard output: the message, then the status line.
                    self.assertIn(first, lines, output)
                    self.assertEqual("", got_perf)
                    continue
                # Icinga 2 cuts the perfdata at the "|" and keeps the blank before it.
                self.assertEqual(first + " ", lines[0])
                items = got_perf.split(" ")
                self.assertEqual(perf, items[:-1])
                self.assertRegex(items[-1], r"\Atime=[0-9]+\.[0-9]{3}s;;;0;(10|1\.5)\Z")
        self.assertEqual("OPSCAN OK - 2 of 2 servers see an operator in lobby \n%s: operator alice\n"
                         "%s: operator d\\x7cve" % (a(1), a(2)), results["ok"][2])
        self.assertEqual("--format=nagios --max-time 10 --servers %s,%s --warning ~:1 -- lobby" % (a(1), a(2)),
                         results["argv"][2].rstrip("\n"))
        self.assertEqual("--format=nagios --max-time 10 --servers-file s.txt -- lobby",
                         results["argv_file"][2].rstrip("\n"))
        self.assertEqual(["%s: operator alice" % a(1), "%s: timeout" % a(5)],
                         results["silent_cut"][2].split("\n")[1:])


if __name__ == "__main__":
    unittest.main()
