"""Blocks of nine loopback addresses, 127.A.B.1 to 127.A.B.9, one per test.

Blocks are drawn at random so that suites running at the same time on one
machine (other build directories, other engineers) rarely meet; a block
whose addresses are taken is given up and another drawn."""

import random

BLOCK_SIZE = 9
_rng = random.SystemRandom()
_used = set()


def draw_block():
    """A block not handed out before in this process; never 127.0.x.x (the demo's)."""
    while True:
        second, third = _rng.randint(1, 254), _rng.randint(0, 255)
        if (second, third) not in _used:
            _used.add((second, third))
            return ["127.%d.%d.%d" % (second, third, host) for host in range(1, BLOCK_SIZE + 1)]
