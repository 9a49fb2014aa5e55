"""Scenarios shared by several groups; %N is address N of the test's block."""

import dialogue as d

# One server of every outcome, visited in this order.
EVERY_OUTCOME = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
    member carol 0003
server %2 down
server %3
  channel lobby
    member erin 0010
    member dave 0002
server %4
  channel lobby full
server %5
  channel help
server %6
  channel lobby restricted
server %7
  channel lobby error
server %8 close
server %9
  logon
  reset
"""


def every_outcome_visits(network):
    a = network.addr
    return [d.ops("alice", a(1)), d.failed(), d.ops("dave", a(3)), d.full(a(4)), d.missing(a(5)),
            d.restricted(a(6)), d.error(a(7)), d.quiet_end(a(8)), d.quiet_end(a(9))]


# A server that refuses every channel, for tests about what comes before the visit.
NO_CHANNELS = """
server %1
"""

# Nothing listens anywhere.
ALL_DOWN = "".join("server %%%d down\n" % n for n in range(1, 10))


# For the monitoring formats: two operators (one named with the check
# plugin's perfdata mark), a server down, a full channel, a silent server.
MONITORED = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
server %2
  channel lobby
    member "d|ve" 0002
server %3 down
server %4
  channel lobby full
server %5 silent
"""
