"""A few servers that misbehave, each built from the scenario primitives
(raw bytes, pauses, byte-at-a-time writes, floods, a reset mid-line)."""

import unittest

import dialogue as d
from chat_network import start_network
from opscan_runs import run_redirected

FLOOD_LINES = 20000

HOSTILE = """
server %1               # the operator line one byte per write
  logon
  join
  trickle 5 "1001 member slow 0012\\r\\n"
server %2               # a reset in the middle of an operator line
  logon
  join
  send "1001 member cut 00"
  pause 200
  reset
server %3               # thousands of members first, then the operator
  logon
  join
  flood {flood} "1001 member nobody 0006 padding-to-make-the-lines-longer\\r\\n"
  send "1001 member last 0002\\r\\n"
server %4               # silent for a while, then the operator
  logon
  join
  pause 2500
  send "1001 member late 0002\\r\\n"
server %5               # control bytes in the name, lines split across writes
  logon
  join
  send "1001 member ev\\x01\\x1b[2Jil"
  pause 300
  send " 0012\\r\\n"
""".replace("{flood}", str(FLOOD_LINES))


class HostileServers(unittest.TestCase):
    def test_each_visit_ends_as_its_lines_say(self):
        network = start_network(self, HOSTILE)
        a = network.addr
        status, out, _ = run_redirected(self, {"OPSCAN_SERVERS": network.servers(1, 2, 3, 4, 5)}, b"lobby\n")
        self.assertEqual(status, 0)
        self.assertEqual(out, d.scan([d.ops("slow", a(1)), d.quiet_end(a(2)), d.ops("last", a(3)),
                                      d.ops("late", a(4)), d.ops("ev\\x01\\x1b[2Jil", a(5))]))


if __name__ == "__main__":
    unittest.main()
