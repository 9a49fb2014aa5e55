"""Reads chatnet's transcript: "MS ADDRESS CONNECTION EVENT [HEX]" per line."""

import collections

Entry = collections.namedtuple("Entry", "ms address connection event data")


def parse_transcript(text):
    entries = []
    for line in text.splitlines():
        fields = line.split(" ")
        data = bytes.fromhex(fields[4]) if len(fields) > 4 else b""
        entries.append(Entry(float(fields[0]), fields[1], int(fields[2]), fields[3], data))
    return entries


def connections_to(entries, address):
    """The entries of each connection to the address, in connection order."""
    by_connection = collections.OrderedDict()
    for entry in entries:
        if entry.address == address:
            by_connection.setdefault(entry.connection, []).append(entry)
    return list(by_connection.values())


def received(connection_entries):
    """The chunks the connection received, in order, as (ms, bytes)."""
    return [(e.ms, e.data) for e in connection_entries if e.event == "recv"]
