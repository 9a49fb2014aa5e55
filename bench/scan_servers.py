"""Loopback chat servers on port 6112 that list an operator at once.

Each accepted connection is sent `lines_before` ordinary user lines and then
one operator line, and is held open until the client closes it, so that no
reset can cut off what the client has not read yet.
"""
import selectors
import socket
import threading

SCAN_PORT = 6112
# Addresses of our own: other suites use 127.0.0.1 to 127.0.0.9.
SCAN_ADDRESSES = ["127.77.1.%d" % i for i in range(1, 10)]
OPERATOR_LINE = b"1001 USER the_operator 0012\r\n"

ACCEPT_POLL_S = 0.2
CLIENT_TIMEOUT_S = 60.0
SERVE_LIMIT_S = 900.0


def make_payload(lines_before):
    plain = (b"1001 USER member%05d 0010\r\n" % (i % 100000) for i in range(lines_before))
    return b"".join(plain) + OPERATOR_LINE


class OperatorServers:
    """Listens on port 6112 at each address while the `with` block runs."""

    def __init__(self, addresses, lines_before=0):
        self.addresses = list(addresses)
        self.payload = make_payload(lines_before)
        self.listeners = []
        self.stopping = threading.Event()
        self.thread = None
        self.talkers = []

    def __enter__(self):
        try:
            for address in self.addresses:
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                self.listeners.append(listener)
                listener.bind((address, SCAN_PORT))
                listener.listen(8)
        except OSError:
            self._close_listeners()
            raise
        self.thread = threading.Thread(target=self._accept_loop, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join()
        for talker in self.talkers:
            talker.join(CLIENT_TIMEOUT_S)
        self._close_listeners()
        return False

    def _close_listeners(self):
        for listener in self.listeners:
            listener.close()
        self.listeners = []

    def _accept_loop(self):
        with selectors.DefaultSelector() as selector:
            for listener in self.listeners:
                selector.register(listener, selectors.EVENT_READ)
            waited = 0.0
            while not self.stopping.is_set() and waited < SERVE_LIMIT_S:
                ready = selector.select(ACCEPT_POLL_S)
                if not ready:
                    waited += ACCEPT_POLL_S
                for key, _ in ready:
                    connection, _ = key.fileobj.accept()
                    talker = threading.Thread(target=self._talk, args=(connection,), daemon=True)
                    self.talkers.append(talker)
                    talker.start()

    def _talk(self, connection):
        with connection:
            connection.settimeout(CLIENT_TIMEOUT_S)
            try:
                connection.sendall(self.payload)
                while connection.recv(4096):
                    pass
            except OSError:
                pass
