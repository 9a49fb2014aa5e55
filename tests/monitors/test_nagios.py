"""The check plugin run by Nagios itself (Debian's nagios4-core) through the
shipped command and service template (contrib/nagios/opscan.cfg, with the
binary's path the build's): one host, one service per network state, checks
every second; the state, the output and the performance data are read from
Nagios's own status.dat."""

import grp
import os
import pwd
import re
import unittest

import e2e_config
from chat_network import start_network
from plugin_grammar import check_first_line
from real_tools import start_server, temporary_folder, wait_until
from scenarios import MONITORED

NAGIOS = "/usr/sbin/nagios4"
SHIPPED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib", "nagios", "opscan.cfg")

MAIN_CONFIG = """\
log_file={d}/nagios.log
cfg_file={d}/opscan.cfg
cfg_file={d}/objects.cfg
object_cache_file={d}/objects.cache
precached_object_file={d}/objects.precache
resource_file={d}/resource.cfg
status_file={d}/status.dat
status_update_interval=1
nagios_user={user}
nagios_group={group}
check_external_commands=0
command_file={d}/nagios.cmd
lock_file={d}/nagios.lock
temp_file={d}/nagios.tmp
temp_path={d}
check_result_path={d}/checkresults
retain_state_information=0
state_retention_file={d}/retention.dat
interval_length=1
max_service_check_spread=1
max_host_check_spread=1
service_inter_check_delay_method=n
host_inter_check_delay_method=n
check_result_reaper_frequency=1
service_check_timeout=60
enable_notifications=0
enable_event_handlers=0
enable_flap_detection=0
process_performance_data=0
use_syslog=0
"""

OBJECTS = """\
define timeperiod {{
    timeperiod_name 24x7
    alias always
    sunday 00:00-24:00
    monday 00:00-24:00
    tuesday 00:00-24:00
    wednesday 00:00-24:00
    thursday 00:00-24:00
    friday 00:00-24:00
    saturday 00:00-24:00
}}
define command {{
    command_name notify_nobody
    command_line /bin/true
}}
define contact {{
    contact_name nobody
    host_notifications_enabled 0
    service_notifications_enabled 0
    host_notification_period 24x7
    service_notification_period 24x7
    host_notification_options n
    service_notification_options n
    host_notification_commands notify_nobody
    service_notification_commands notify_nobody
}}
define host {{
    host_name chatnet
    address 127.0.0.1
    max_check_attempts 1
    check_period 24x7
    contacts nobody
}}
{services}
"""

SERVICE = """\
define service {{
    use opscan-service
    host_name chatnet
    service_description {name}
    check_command check_opscan!{servers}!lobby!{extra}
    max_check_attempts 1
    check_interval 30
    retry_interval 30
    contacts nobody
}}
"""


def read_status(path):
    """servicestatus blocks of status.dat, by service description."""
    if not os.path.exists(path):
        return {}
    with open(path, errors="replace") as f:
        text = f.read()
    services = {}
    for block in re.findall(r"servicestatus \{\n(.*?)\n\t\}", text, re.S):
        fields = dict(line.strip().split("=", 1) for line in block.split("\n") if "=" in line)
        services[fields["service_description"]] = fields
    return services


def unescape(value):
    """status.dat writes a line end as \\n and a backslash as \\\\."""
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), value)


class NagiosRunsTheCheck(unittest.TestCase):
    def test_ok_warning_critical_and_unknown_as_nagios_sees_them(self):
        network = start_network(self, MONITORED)
        a = network.addr
        d = temporary_folder(self, "monitors-nagios-")
        os.mkdir(os.path.join(d, "checkresults"))
        # Nagios runs as whoever runs the test (root in CI).
        user = pwd.getpwuid(os.getuid()).pw_name
        group = grp.getgrgid(os.getgid()).gr_name
        # name: (servers, extra options, state, first line's text, perfdata without the time)
        cases = {
            "ok": ("%s,%s" % (a(1), a(2)), "", 0, "2 of 2 servers see an operator in lobby",
                   ["with_operator=2;;;0;2", "without_operator=0;0;1;0;2"]),
            "warning": ("%s,%s,%s" % (a(1), a(3), a(4)), "", 1, "1 of 3 servers see an operator in lobby",
                        ["with_operator=1;;;0;3", "without_operator=2;0;2;0;3", "unreachable=1;;;0;3",
                         "channel_full=1;;;0;3"]),
            "critical": ("%s,%s" % (a(3), a(4)), "", 2, "0 of 2 servers see an operator in lobby",
                         ["with_operator=0;;;0;2", "without_operator=2;0;1;0;2", "unreachable=1;;;0;2",
                          "channel_full=1;;;0;2"]),
            "thresholds": ("%s,%s,%s" % (a(1), a(3), a(4)), "-w 2 -c @3:", 0,
                           "1 of 3 servers see an operator in lobby",
                           ["with_operator=1;;;0;3", "without_operator=2;2;@3:;0;3", "unreachable=1;;;0;3",
                            "channel_full=1;;;0;3"]),
            "bad_range": (a(1), "-w 5:1", 3, "--warning: not a range (N, N:, ~:N, N:M or @N:M)", None),
        }
        services = "".join(SERVICE.format(name=name, servers=c[0], extra=c[1]) for name, c in cases.items())
        with open(os.path.join(d, "nagios.cfg"), "w") as f:
            f.write(MAIN_CONFIG.format(d=d, user=user, group=group))
        with open(SHIPPED) as f:
            shipped = f.read()
        self.assertEqual(1, shipped.count(" /usr/bin/opscan "))
        with open(os.path.join(d, "opscan.cfg"), "w") as f:
            f.write(shipped.replace(" /usr/bin/opscan ", " %s " % e2e_config.opscan_command[0]))
        with open(os.path.join(d, "objects.cfg"), "w") as f:
            f.write(OBJECTS.format(services=services))
        open(os.path.join(d, "resource.cfg"), "w").close()
        config = os.path.join(d, "nagios.cfg")
        log = os.path.join(d, "nagios.out")
        nagios = start_server(self, [NAGIOS, config], log)

        status_path = os.path.join(d, "status.dat")

        def all_checked():
            status = read_status(status_path)
            done = [s for s in status.values() if s.get("has_been_checked") == "1"]
            return status if len(done) == len(cases) else None

        status = wait_until(all_checked, "every service checked in status.dat", process=nagios, log_path=log)
        for name, (servers, _, state, text, perf) in cases.items():
            with self.subTest(name):
                service = status[name]
                self.assertEqual(str(state), service["current_state"], service)
                output = unescape(service["plugin_output"])
                word = ["OK", "WARNING", "CRITICAL", "UNKNOWN"][state]
                self.assertEqual("OPSCAN %s - %s" % (word, text), output)
                if perf is None:
                    check_first_line(self, output)
                    self.assertEqual("", service["performance_data"])
                    continue
                # Nagios split off the perfdata itself; put together, the line follows the grammar.
                performance = service["performance_data"]
                _, _, items = check_first_line(self, output + " | " + performance)
                self.assertEqual(perf, items[:-1])
                self.assertRegex(items[-1], r"\Atime=[0-9]+\.[0-9]{3}s;;;0;10\Z")
                lines = unescape(service["long_plugin_output"]).split("\n")
                self.assertEqual(len(servers.split(",")), len(lines), service["long_plugin_output"])
        self.assertEqual(["%s: operator alice" % a(1), "%s: operator d\\x7cve" % a(2)],
                         unescape(status["ok"]["long_plugin_output"]).split("\n"))
        self.assertEqual(["%s: operator alice" % a(1), "%s: unreachable" % a(3), "%s: channel_full" % a(4)],
                         unescape(status["warning"]["long_plugin_output"]).split("\n"))
