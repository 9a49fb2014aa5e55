#!/usr/bin/env python3
"""Writes the seed corpora: one real line per event id, and the edge cases of
the unit tests, as event lines and as whole server streams in chosen cuts.
Run it again after changing a seed; libFuzzer's own finds go elsewhere."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

REAL_LINES = [
    b'1001 USER alice 0012 [CHAT]',
    b'1001 USER bob 0002',
    b'1001 USER carol 0000',
    b'1002 JOIN dave 0010 [CHAT]',
    b'1003 LEAVE erin 0010',
    b'1004 WHISPER frank 0010 "psst"',
    b'1005 TALK grace 0010 "hello there"',
    b'1006 BROADCAST heidi 0010 "maintenance soon"',
    b'1007 CHANNEL "Lobby"',
    b'1009 USERFLAGS ivan 0012',
    b'1010 WHISPERSENT judy 0010 "hi"',
    b'1013 CHANNELFULL "Lobby"',
    b'1014 CHANNELDOESNOTEXIST "Lobby"',
    b'1015 CHANNELRESTRICTED "Lobby"',
    b'1018 INFO "Welcome"',
    b'1019 ERROR "Bad request"',
    b'1023 EMOTE mallory 0010 "waves"',
    b'2010 NAME Guest#2',
    b'1008 UNKNOWN x 0',
]

EDGE_LINES = [
    b'1001 USER a +12', b'1001 USER a +2', b'1001 USER a -2', b'1001 USER a 0x12', b'1001 USER a 0XAbC',
    b'1001 USER a zz', b'1001 USER a 0xg', b'1001 USER a 0x', b'1001 USER a 12g4', b'1001 USER a 1000000012',
    b'4294968297 USER a 2', b'1001X alice 0012', b'01001 USER bob 2', b'1001', b'1001 USER bob',
    b'1001\tUSER\tbob\t12\r', b'1001 U \xa0bob\xff 6', b'1001 USER bob 2\r',
    b'1002 USER bob 0 "hello there"\r', b'1005 USER bob 0 "say "hi" now"', b'1005 USER bob 0 "open\r',
    b'1007 CHANNEL "Lobby"', b'1019 a b 12 "bad"', b'1013 x y 2',
    b'1001 USER ' + b'n' * 200 + b' 2', b'1001 ' + b'n' * 200 + b' bob 12',
    b'1005 a b 0 "' + b't' * 300 + b'"', b'1005 a b 0 "ab"' + b't' * 300 + b'"',
    b'1001 USER \x1b[31mred\x1b[0m 2', b'1001 USER nul\x00hidden 2', b'-1001 USER a 2', b'2147483648 U a 2',
]


def write_corpus(name, seeds):
    folder = os.path.join(HERE, 'corpus', name)
    os.makedirs(folder, exist_ok=True)
    for index, seed in enumerate(seeds):
        with open(os.path.join(folder, 'seed-%03d' % index), 'wb') as out:
            out.write(seed)


def stream_input(stream, cuts=(), quiet_first=False):
    """The receive-loop input: cut count, 16-bit cut words, then the stream."""
    words = []
    for i, size in enumerate(cuts):
        word = (size - 1) & 0x0FFF
        if quiet_first and i == 0:
            word |= 0x8000
        words.append(struct.pack('<H', word))
    return bytes([len(cuts)]) + b''.join(words) + stream


def crlf(lines):
    return b''.join(line + b'\r\n' for line in lines)


NO_OP = [line for line in REAL_LINES[3:] if line[:4] not in (b'1013', b'1014', b'1015', b'1019', b'1008')]
STREAMS = [
    stream_input(crlf(REAL_LINES)),
    stream_input(crlf(NO_OP + [b'1001 USER alice 0012']), (1,)),
    stream_input(crlf(NO_OP + [b'1001 USER alice 0012']), (7, 3, 300), quiet_first=True),
    stream_input(b'1002 J a 0\n1001 U split' + b'\n', (12, 1)),
    stream_input(crlf([b'1018 INFO "hi"']) + b'1001 USER never 2', (5,)),              # partial line at the close
    stream_input(b'1002 J ' + b'x' * 2039 + b'\n1001 U fits 2\n', (2048,)),           # 2047 bytes and its LF
    stream_input(b'1002 ' + b'y' * 3000 + b'\n1001 U after 2\n', (1000,)),            # over-long: dropped
    stream_input(b'1002 ' + b'z' * 2043 + b'\n1001 U edge 2\n', (4096,)),             # 2048 bytes before the LF
    stream_input(b'1002 J a\x00b 0\n\x00 1001 U x 2\n1001 U ok 12\n', (3, 4)),
    stream_input(b'\n\r\n USER 1001\nabc\n\xff1001\n1023 U a 0\n1015 "no"\n1001 U late 2\n', (9,)),
    stream_input(b'1001 USER \x1b]0;title\x07\x7f 2\r\n', (2,)),
    stream_input(b'1002 J a 0\n' * 200 + b'1001 U z 2\n', (2000, 48)),
]

if __name__ == '__main__':
    write_corpus('parse_event_line', REAL_LINES + EDGE_LINES)
    write_corpus('receive_loop', STREAMS)
