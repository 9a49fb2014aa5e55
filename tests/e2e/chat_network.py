"""A chatnet process serving one test's scenario on a block of loopback addresses."""

import os
import re
import select
import signal
import subprocess
import tempfile
import time

import e2e_config
import loopback_blocks
from transcript import connections_to, parse_transcript

EXIT_CANNOT_LISTEN = 3
BLOCK_TRIES = 8
_ADDRESS_MARK = re.compile(r"%([1-9])")


# Every process a test started and has not ended yet, by pid: what a runner
# stopped by a signal must end before it goes (see stop_processes_on_signals).
_started = {}


def start_process(command, **options):
    """subprocess.Popen, with the process kept in the registry until end_process."""
    process = subprocess.Popen(command, **options)
    _started[process.pid] = process
    return process


def end_process(process, seconds=e2e_config.STOP_SECONDS):
    """Ends the process by its id: SIGTERM, then SIGKILL when it lingers."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=seconds)
    _started.pop(process.pid, None)


def _end_started_and_die(number, _frame):
    for process in list(_started.values()):
        end_process(process)
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)


def read_first_line(process, seconds):
    """What a started chatnet writes to stdout up to its first LF (its ready
    line), or what came before it ended or the seconds ran out."""
    deadline = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        if select.select([process.stdout], [], [], 0.1)[0]:
            chunk = os.read(process.stdout.fileno(), 256)
            if not chunk:
                break
            line += chunk
    return line


def stop_processes_on_signals():
    """A runner ended by SIGTERM, SIGINT or SIGHUP first ends, by pid, every
    process its tests started (programs run in a session of their own get no
    signal meant for the runner's group), then dies of that signal."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _end_started_and_die)


class ChatNetwork:
    """Write the scenario with %1 .. %9 for the block's addresses; start() binds them.
    A scenario may instead be a function from the block's prefix ("127.A.B")
    to the text, for a test that needs more of the block's 254 hosts."""

    def __init__(self, scenario, time_limit=e2e_config.PROCESS_SECONDS * 2, port=None, options=()):
        self.scenario = scenario
        self.time_limit = time_limit
        self.options = ([] if port is None else ["--port", str(port)]) + list(options)
        self.process = None
        self.addresses = []
        self.ready_line = ""
        self.folder = tempfile.TemporaryDirectory(prefix="e2e-chatnet-")
        self.transcript_path = os.path.join(self.folder.name, "transcript.txt")

    def start(self):
        for _ in range(BLOCK_TRIES):
            self.addresses = loopback_blocks.draw_block()
            if self._try_start():
                return self
        raise AssertionError("no free loopback block after %d tries" % BLOCK_TRIES)

    def _try_start(self):
        if callable(self.scenario):  # a scenario for more hosts than %1 to %9 name: written from the block
            text = self.scenario(self.addresses[0].rsplit(".", 1)[0])
        else:
            text = _ADDRESS_MARK.sub(lambda m: self.addresses[int(m.group(1)) - 1], self.scenario)
        path = os.path.join(self.folder.name, "scenario.txt")
        with open(path, "w") as f:
            f.write(text)
        self.process = start_process(
            [e2e_config.chatnet_path, "--time-limit", str(self.time_limit), "--transcript",
             self.transcript_path] + self.options + [path],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = read_first_line(self.process, e2e_config.READY_SECONDS)
        if line.startswith(b"chatnet: ready"):
            self.ready_line = line.decode()
            return True
        end_process(self.process)
        error = self.process.stderr.read().decode(errors="replace")
        self._close_pipes()
        if self.process.returncode == EXIT_CANNOT_LISTEN:
            return False
        raise AssertionError("chatnet did not start: %r %s" % (line, error))

    def _close_pipes(self):
        self.process.stdout.close()
        self.process.stderr.close()

    def stop(self):
        if self.process is not None and not self.process.stdout.closed:
            end_process(self.process)
            self._close_pipes()
        self.folder.cleanup()

    def addr(self, number):
        """The address written %number in the scenario."""
        return self.addresses[number - 1]

    def servers(self, *numbers):
        """An OPSCAN_SERVERS value listing these addresses in order."""
        return ",".join(self.addr(n) for n in numbers)

    def entries(self):
        with open(self.transcript_path) as f:
            return parse_transcript(f.read())

    def connections(self, number):
        return connections_to(self.entries(), self.addr(number))

    def wait_for(self, predicate, what, seconds=e2e_config.PROCESS_SECONDS):
        """Polls the transcript until predicate(entries) holds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            entries = self.entries()
            if predicate(entries):
                return entries
            time.sleep(0.05)
        raise AssertionError("transcript never showed %s" % what)


def start_network(test_case, scenario, **options):
    """Starts a network for one test and stops it when the test ends."""
    network = ChatNetwork(scenario, **options).start()
    test_case.addCleanup(network.stop)
    return network
