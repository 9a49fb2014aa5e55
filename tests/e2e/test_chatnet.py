"""chatnet itself: bad scenario files, addresses it must not or cannot
bind, many servers from one line and a share of them, how it stops, its
transcript of a plain client."""

import os
import resource
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import e2e_config
import loopback_blocks
from chat_network import ChatNetwork, start_network

EXIT_BAD_SCENARIO = 2
EXIT_CANNOT_LISTEN = 3
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "chatnet", "scenarios", "demo.txt")


def run_chatnet(*arguments):
    result = subprocess.run([e2e_config.chatnet_path] + list(arguments), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=e2e_config.PROCESS_SECONDS)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


class ScenarioFiles(unittest.TestCase):
    def test_bad_files_name_the_line(self):
        cases = [
            ("an address outside loopback", "server 10.0.0.1\n", 1, "no address in 127.0.0.0/8"),
            ("not an address", "server 127.0.0\n", 1, "no address in 127.0.0.0/8"),
            ("a statement before any server", "channel lobby\n", 1, "before the first server"),
            ("the same address twice", "server 127.0.0.1\n\nserver 127.0.0.1 down\n", 3, "already described"),
            ("a member outside a channel", "server 127.0.0.1\n  member x 0002\n", 2, "member before any channel"),
            ("a member of a full channel", "server 127.0.0.1\nchannel a full\nmember x 2\n", 3, "only an open"),
            ("an unknown word", "# comment\nserver 127.0.0.1\n  listen\n", 3, "unknown word"),
            ("an unknown kind", "server 127.0.0.1 busy\n", 1, "unknown server kind"),
            ("steps for a closing server", "server 127.0.0.1 close\n  send \"x\"\n", 2, "chat server only"),
            ("an unfinished quote", "server 127.0.0.1\n  send \"abc\n", 2, "no closing quote"),
            ("a bad escape", "server 127.0.0.1\n  send \"\\q\"\n", 2, "unknown escape"),
            ("a short hex escape", "server 127.0.0.1\n  send \"\\x4\"\n", 2, "two hex digits"),
            ("a negative pause", "server 127.0.0.1\n  pause -1\n", 2, "pause takes"),
            ("a flood of nothing", "server 127.0.0.1\n  flood 0 \"x\"\n", 2, "flood takes"),
            ("a step missing its text", "server 127.0.0.1\n  trickle 5\n", 2, "takes 2 argument"),
            ("a phase of a down server", "server 127.0.0.1 down\nfrom connection 2\n", 2, "never listens"),
            ("a phase that is down", "server 127.0.0.1\nfrom ms 10 down\n", 2, "cannot be down"),
            ("a phase by neither", "server 127.0.0.1\nfrom round 2\n", 2, "not \"round\""),
            ("a phase at connection 0", "server 127.0.0.1\nfrom connection 0\n", 2, "1 to 1000000000"),
            ("phases out of order", "server 127.0.0.1\nfrom ms 50\nfrom connection 2\nfrom ms 50\n", 4,
             "later than the one on line 2"),
            ("steps for a closing phase", "server 127.0.0.1\nfrom connection 2 close\n  send \"x\"\n", 3,
             "chat server only"),
            ("a range of none", "servers 127.0.0.1 0\n", 1, "a count of 1 to 65536"),
            ("a range that leaves loopback", "servers 127.255.255.200 100\n", 1, "the 100 addresses from"),
            ("a range over a server", "server 127.0.1.2\nservers 127.0.0.250 10\n", 2,
             "127.0.1.2 is already described on line 1"),
            ("a range's text with a lone %", "servers 127.0.0.1 5\n  channel lob%by\n", 2, "%n and %% only"),
        ]
        with tempfile.TemporaryDirectory(prefix="e2e-scenario-") as folder:
            path = os.path.join(folder, "bad.txt")
            for what, text, line, reason in cases:
                with self.subTest(what):
                    with open(path, "w") as f:
                        f.write(text)
                    status, out, err = run_chatnet("--check", path)
                    self.assertEqual((status, out), (EXIT_BAD_SCENARIO, ""))
                    self.assertTrue(err.startswith("chatnet: %s:%d: " % (path, line)), err)
                    self.assertIn(reason, err)

    def test_addresses_outside_loopback_only_in_an_allowed_block(self):
        cases = [
            ("no block allowed", [], "server 198.18.0.5\n", 2, "no address in 127.0.0.0/8"),
            ("inside the block", ["198.18.0.0/15"], "server 127.0.0.1\nserver 198.19.255.254\n", 0, ""),
            ("outside it", ["198.18.0.0/15"], "server 198.20.0.1\n", 2,
             "no address in 127.0.0.0/8 or 198.18.0.0/15"),
            ("two blocks", ["198.18.0.0/24", "198.18.1.7/32"], "server 198.18.1.7\nserver 198.18.0.9\n", 0, ""),
            ("host bits set", ["198.18.0.1/15"], "server 198.18.0.5\n", 2, "--allow-net takes"),
            ("too wide", ["0.0.0.0/0"], "server 198.18.0.5\n", 2, "--allow-net takes"),
            ("no bits", ["198.18.0.0"], "server 198.18.0.5\n", 2, "--allow-net takes"),
        ]
        with tempfile.TemporaryDirectory(prefix="e2e-scenario-") as folder:
            path = os.path.join(folder, "net.txt")
            for what, blocks, text, status, reason in cases:
                with self.subTest(what):
                    with open(path, "w") as f:
                        f.write(text)
                    options = [word for block in blocks for word in ("--allow-net", block)]
                    got, out, err = run_chatnet(*(options + ["--check", path]))
                    self.assertEqual((got, out), (status, ""), err)
                    self.assertIn(reason, err)

    def test_bundled_scenarios_are_valid(self):
        folder = os.path.dirname(DEMO)
        for name in sorted(os.listdir(folder)):
            with self.subTest(name):
                self.assertEqual(run_chatnet("--check", os.path.join(folder, name)), (0, "", ""))


def join_answer(address, port=6112):
    """Logs on, joins lobby, and returns everything the server sent until it closed."""
    with socket.create_connection((address, port), timeout=e2e_config.PROCESS_SECONDS) as client:
        client.sendall(b"\x03\x04Guest\r\nMaple\r\n/join lobby\r\n")
        answer = b""
        while True:
            try:
                chunk = client.recv(4096)
            except ConnectionResetError:
                return answer + b"<reset>"
            if not chunk:
                return answer
            answer += chunk


ENTERED = b"2010 self Guest 0000\r\n1007 entered \"lobby\"\r\n"


# Each phase ends its script with a close, so that a client reads its answer whole.
PHASE_SCRIPT = "  logon\n  join\n  answer\n  close\n"


class Phases(unittest.TestCase):
    def test_a_server_changes_with_its_own_connection_count(self):
        # %2's connections come between %1's: each address counts its own.
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n" + PHASE_SCRIPT
                                + "from connection 2\n  channel lobby full\n" + PHASE_SCRIPT
                                + "from connection 3 reset\n"
                                + "from connection 4\n  channel lobby\n    member bob 0006\n" + PHASE_SCRIPT
                                + "server %2\n  channel lobby\n" + PHASE_SCRIPT)
        seen = []
        for _ in range(5):
            seen.append(join_answer(network.addr(1)))
            self.assertEqual(join_answer(network.addr(2)), ENTERED)
        self.assertEqual(seen, [ENTERED + b"1001 member alice 0012\r\n", b"1013 notice \"channel is full\"\r\n",
                                b"<reset>"] + [ENTERED + b"1001 member bob 0006\r\n"] * 2)

    def test_a_server_changes_with_the_time_since_the_start(self):
        network = start_network(self, "server %1\n  channel lobby full\n" + PHASE_SCRIPT + "from ms 1500 close\n")
        before = join_answer(network.addr(1))
        accepted_ms = network.entries()[0].ms
        self.assertLess(accepted_ms, 1500, "the first connection came too late to see the first phase")
        time.sleep((1600 - accepted_ms) / 1000.0)
        self.assertEqual((before, join_answer(network.addr(1))), (b"1013 notice \"channel is full\"\r\n", b""))


class ManyServers(unittest.TestCase):
    def test_a_servers_line_serves_each_address_with_its_number(self):
        network = start_network(self, lambda prefix: (
            "servers %s.1 200\n  channel lobby\n    member op%%n 0012\n    member \"100%%%%\" 0006\n" % prefix
            + PHASE_SCRIPT + "server %s.201 down\n" % prefix))
        prefix = network.addr(1).rsplit(".", 1)[0]
        listed = network.ready_line.split(": ")[-1].split()
        self.assertEqual(listed, ["%s.%d" % (prefix, host) for host in range(1, 201)])
        for host in (1, 137, 200):
            with self.subTest(host):
                self.assertEqual(join_answer("%s.%d" % (prefix, host)),
                                 ENTERED + b"1001 member op%d 0012\r\n1001 member 100%% 0006\r\n" % host)

    def test_a_share_serves_its_part_of_the_servers_only(self):
        scenario = "".join("server %%%d\n  channel lobby\n" % n + PHASE_SCRIPT for n in range(1, 10))
        network = start_network(self, scenario, options=["--share", "2/3"])
        self.assertEqual(network.ready_line.split(": ")[-1].split(), [network.addr(n) for n in (4, 5, 6)])
        self.assertEqual(join_answer(network.addr(5)), ENTERED)
        with self.assertRaises(ConnectionRefusedError):
            join_answer(network.addr(7))

    def test_too_many_servers_for_the_descriptor_limit_are_refused_before_listening(self):
        with tempfile.TemporaryDirectory(prefix="e2e-scenario-") as folder:
            path = os.path.join(folder, "many.txt")
            with open(path, "w") as f:
                f.write("servers %s 40\n" % loopback_blocks.draw_block()[0])
            result = subprocess.run([e2e_config.chatnet_path, "--time-limit", "5", path], stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=e2e_config.PROCESS_SECONDS,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64)))
        self.assertEqual((result.returncode, result.stdout), (EXIT_CANNOT_LISTEN, b""))
        self.assertIn(b"cannot serve 40 addresses in one process", result.stderr)
        self.assertIn(b"(split them with --share)", result.stderr)


class Listening(unittest.TestCase):
    def test_an_address_already_taken_is_reported(self):
        network = start_network(self, "server %1\n")
        with tempfile.TemporaryDirectory(prefix="e2e-scenario-") as folder:
            path = os.path.join(folder, "taken.txt")
            with open(path, "w") as f:
                f.write("server %s\n" % network.addr(1))
            status, _, err = run_chatnet("--time-limit", "5", path)
        self.assertEqual(status, EXIT_CANNOT_LISTEN)
        self.assertIn("cannot listen on %s port 6112" % network.addr(1), err)

    def test_stops_on_sigterm_and_sigint_and_after_its_time_bound(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(number).name):
                network = start_network(self, "server %1\n")
                os.kill(network.process.pid, number)
                self.assertEqual(network.process.wait(timeout=e2e_config.STOP_SECONDS), 0)
        with self.subTest("time bound"):
            network = ChatNetwork("server %1\n", time_limit=1).start()
            self.addCleanup(network.stop)
            self.assertEqual(network.process.wait(timeout=e2e_config.STOP_SECONDS + 1), 0)

    def test_a_plain_client_on_another_port(self):
        port = 16112
        network = start_network(self, "server %1\n  channel lobby\n    member alice 0012\n", port=port)
        with socket.create_connection((network.addr(1), port), timeout=e2e_config.PROCESS_SECONDS) as client:
            client.sendall(b"\x03\x04Guest\r\nMaple\r\n/join lobby\r\n")
            answer = b""
            while not answer.endswith(b"0012\r\n"):
                chunk = client.recv(4096)
                self.assertTrue(chunk, "closed early: %r" % answer)
                answer += chunk
        self.assertEqual(answer, b"2010 self Guest 0000\r\n1007 entered \"lobby\"\r\n1001 member alice 0012\r\n")
        entries = network.wait_for(lambda entries: entries and entries[-1].event == "eof", "the client's close")
        self.assertEqual([(e.connection, e.event) for e in entries],
                         [(1, "accept"), (1, "recv"), (1, "logon-accepted"), (1, "sent"), (1, "eof")])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((network.addr(1), 6112), timeout=e2e_config.PROCESS_SECONDS).close()

if __name__ == "__main__":
    unittest.main()
