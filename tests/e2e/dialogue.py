"""The console texts of a scan, to build the whole expected transcript from."""

BANNER = "opscan - who has channel operator status, server by server\n\n"
CHANNEL_PROMPT = "Enter channel to check: "
EXIT_PROMPT = "Enter any key to exit: "
BETWEEN_SERVERS = "..."


def failed():
    return "Connecting...\nConnection failed\n"


def connected(address, report=""):
    """A visit that connected: `report` is what the server's answer printed, if anything."""
    return "Connecting...\nConnected to %s\n%sDisconnecting...\n\n" % (address, report)


def ops(user, address):
    return connected(address, "%s has ops according to %s\n" % (user, address))


def full(address):
    return connected(address, "Channel is full\n")


def missing(address):
    return connected(address, "Channel does not exist\n")


def restricted(address):
    return connected(address, "Can't join channel\n")


def error(address):
    return connected(address, "Error\n")


def quiet_end(address):
    return connected(address)


def scan(visits, typed=""):
    """Everything up to the exit prompt; `typed` is the terminal's echo of the channel line."""
    return BANNER + CHANNEL_PROMPT + typed + BETWEEN_SERVERS.join(visits) + EXIT_PROMPT
