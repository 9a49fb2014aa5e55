"""Ports on loopback for tests that need one other than 6112."""

import socket


def free_port():
    """A TCP port that nothing on 127.0.0.1 listens on just now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
