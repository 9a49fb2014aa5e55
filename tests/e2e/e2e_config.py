"""What the suite runs: set once by run_e2e.py from its command line."""

# The command that starts the program under test: an optional wrapper
# (for instance wine) followed by the binary's path.
opscan_command = []
chatnet_path = ""

# Generous bounds that catch hangs; no assertion is made on them.
PROCESS_SECONDS = 60
READY_SECONDS = 10
STOP_SECONDS = 5


def build_is_win32():
    return any(part.endswith(".exe") for part in opscan_command)


def servers_max():
    """The longest list, and the most visits at once, the build under test takes."""
    return 64 if build_is_win32() else 10000


def servers_file_mib():
    return 1 if build_is_win32() else 16
