#!/usr/bin/env python3
"""The console dialogue of opscan.exe under Wine, read from the screen.

Wine's console draws with terminal escape sequences, so each case runs the
program in a detached tmux window, types at it with send-keys and compares
the screen that capture-pane shows. One chat server on loopback lists an
operator; a second address has no server. A probe program checks that the
key wait switches the console to raw input and restores its mode.

Usage: console_cases.py OPSCAN_EXE KEY_WAIT_PROBE_EXE [WINE]
"""
import os
import shlex
import socket
import subprocess
import sys
import threading
import time

SERVER_WITH_OPS = "127.0.0.61"
SERVER_ABSENT = "127.0.0.62"
PORT = 6112
CHANNEL = "lobby"
OPERATOR = "alice"
SCREEN_WIDTH, SCREEN_HEIGHT = 100, 30
STEP_TIMEOUT_S = 30
POLL_S = 0.1
EXIT_MARK = "EXIT="

EXIT_PROMPT = "Enter any key to exit: "
DIALOGUE = [
    "opscan - who has channel operator status, server by server",
    "",
    "Enter channel to check: " + CHANNEL,
    "Connecting...",
    "Connected to " + SERVER_WITH_OPS,
    OPERATOR + " has ops according to " + SERVER_WITH_OPS,
    "Disconnecting...",
    "",
    "...Connecting...",
    "Connection failed",
]

# (name, tmux key, what the prompt line shows after the key: None is "any one cell")
KEY_CASES = [
    ("letter", "x", EXIT_PROMPT + "x"),
    ("digit", "7", EXIT_PROMPT + "7"),
    ("Enter", "Enter", EXIT_PROMPT),
    ("function key F5", "F5", None),
    ("cursor key Up", "Up", None),
    ("editing key Delete", "DC", None),
]


class OperatorServer:
    """Accepts logons on SERVER_WITH_OPS and answers each join with one operator."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((SERVER_WITH_OPS, PORT))
        self.listener.listen(4)
        self.listener.settimeout(POLL_S)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(STEP_TIMEOUT_S)
                received = b""
                try:
                    while b"/join " not in received or not received.endswith(b"\r\n"):
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        received += chunk
                    conn.sendall(("1001 0001 %s 0002\r\n" % OPERATOR).encode())
                    # Wait for the client to close its side.
                    while conn.recv(4096):
                        pass
                except OSError:
                    pass

    def stop(self):
        self.stopping.set()
        self.thread.join(STEP_TIMEOUT_S)
        self.listener.close()


class Window:
    """One detached tmux server and window running a command; ended by its pid."""

    def __init__(self, name, command, env):
        self.socket_name = "opscan-win32-%d-%s" % (os.getpid(), name.replace(" ", "-"))
        self.env = env
        self.tmux("new-session", "-d", "-s", "case", "-x", str(SCREEN_WIDTH), "-y", str(SCREEN_HEIGHT), command)
        self.server_pid = int(self.tmux("display-message", "-p", "-t", "case", "#{pid}").strip())

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket_name] + list(args), env=self.env, check=True,
                              capture_output=True, text=True, timeout=STEP_TIMEOUT_S).stdout

    def screen(self):
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "case").split("\n")]

    def wait_for(self, predicate):
        deadline = time.monotonic() + STEP_TIMEOUT_S
        while time.monotonic() < deadline:
            lines = self.screen()
            if predicate(lines):
                return lines
            time.sleep(POLL_S)
        return None

    def close(self):
        try:
            os.kill(self.server_pid, 15)
        except ProcessLookupError:
            pass


def run_case(exe, wine, key, expected_prompt_line):
    env = dict(os.environ)
    env["OPSCAN_SERVERS"] = SERVER_WITH_OPS + "," + SERVER_ABSENT
    command = "%s %s; echo %s$?; exec sleep %d" % (shlex.quote(wine), shlex.quote(exe), EXIT_MARK, STEP_TIMEOUT_S * 4)
    window = Window(key, command, env)
    try:
        if window.wait_for(lambda lines: any(l.startswith("Enter channel to check:") for l in lines)) is None:
            return "no channel prompt"
        window.tmux("send-keys", "-t", "case", CHANNEL, "Enter")
        if window.wait_for(lambda lines: any(l.startswith(EXIT_PROMPT.rstrip()) for l in lines)) is None:
            return "no exit prompt: %r" % window.screen()
        window.tmux("send-keys", "-t", "case", key)
        lines = window.wait_for(lambda lines: any(l.startswith(EXIT_MARK) for l in lines))
        if lines is None:
            return "the key did not end the wait: %r" % window.screen()
        ending = lines.index(next(l for l in lines if l.startswith(EXIT_MARK)))
        got = lines[:ending]
        if got[:len(DIALOGUE)] != DIALOGUE or len(got) != len(DIALOGUE) + 1:
            return "screen differs: %r" % got
        prompt_line = got[-1]
        if expected_prompt_line is None:
            if not (prompt_line.startswith(EXIT_PROMPT.rstrip()) and len(prompt_line) <= len(EXIT_PROMPT) + 1):
                return "prompt line %r: expected the prompt and at most one cell" % prompt_line
        elif prompt_line != expected_prompt_line.rstrip():
            return "prompt line %r, expected %r" % (prompt_line, expected_prompt_line)
        if lines[ending] != EXIT_MARK + "0":
            return "exit status line %r" % lines[ending]
        return None
    finally:
        window.close()


PROBE_VERDICT = "probe: raw during the wait yes, mode afterwards restored"


def run_probe(probe, wine):
    command = "%s %s; echo %s$?; exec sleep %d" % (shlex.quote(wine), shlex.quote(probe), EXIT_MARK,
                                                   STEP_TIMEOUT_S * 4)
    window = Window("probe", command, dict(os.environ))
    try:
        if window.wait_for(lambda lines: "probe: press a key" in lines) is None:
            return "the probe did not start: %r" % window.screen()
        window.tmux("send-keys", "-t", "case", "k")
        lines = window.wait_for(lambda lines: any(l.startswith(EXIT_MARK) for l in lines))
        if lines is None:
            return "the key did not end the wait: %r" % window.screen()
        if PROBE_VERDICT not in lines or EXIT_MARK + "0" not in lines:
            return "probe says %r" % [l for l in lines if l]
        return None
    finally:
        window.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    exe = os.path.abspath(sys.argv[1])
    probe = os.path.abspath(sys.argv[2])
    wine = sys.argv[3] if len(sys.argv) > 3 else "wine"
    server = OperatorServer()
    passed = failed = 0
    cases = [(name, lambda key=key, expected=expected: run_case(exe, wine, key, expected))
             for name, key, expected in KEY_CASES]
    cases.append(("key wait is raw and restores the mode", lambda: run_probe(probe, wine)))
    try:
        for name, case in cases:
            fault = case()
            if fault is None:
                passed += 1
                print("PASS console: %s" % name)
            else:
                failed += 1
                print("FAIL console: %s: %s" % (name, fault))
    finally:
        server.stop()
    print("console: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
