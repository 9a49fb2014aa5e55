"""The exporter's page in a real browser: Debian's headless Chromium opens
/ after probes of a good server, a failing one and one whose names are
hostile HTML, finds the table's rows, follows a failed probe's link to its
transcript, and finds that no script from a name ran. With
OPSCAN_PAGE_SCREENSHOT set, the page's screenshot is kept there too (the
README's picture is taken this way)."""

import html.parser
import os
import shutil
import signal
import subprocess
import unittest

from chat_network import start_network
from exporter_runs import Exporter
from real_tools import temporary_folder
from test_exporter import probe_path
from test_probe_history import HOSTILE_USER

BROWSER_SECONDS = 60
TITLE = "opscan exporter"
HOSTILE_CHANNEL = "<img/src=y/onerror=document.body.appendChild(document.createElement('marquee'))>"
SCENARIO = """
server %1
  channel lobby
    member bob 0006
    member alice 0012
server %2 down
server %3
  channel lobby
    member "{user}" 0012
""".replace("{user}", HOSTILE_USER)


class Page(html.parser.HTMLParser):
    """The parts of a dumped DOM the test reads: the title, every element's
    name, the probes table's rows as cell texts and links, the <pre>'s text."""

    def __init__(self, text):
        super().__init__()
        self.title, self.tags, self.rows, self.pre = "", [], [], ""
        self._in = []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self._in.append(tag)
        if tag == "tr":
            self.rows.append({"cells": [], "links": []})
        elif tag == "td" and self.rows:
            self.rows[-1]["cells"].append("")
        elif tag == "a" and self.rows and "td" in self._in:
            self.rows[-1]["links"].append(dict(attrs)["href"])

    def handle_endtag(self, tag):
        if tag in self._in:
            del self._in[len(self._in) - 1 - self._in[::-1].index(tag):]

    def handle_data(self, data):
        if "title" in self._in:
            self.title += data
        if "pre" in self._in:
            self.pre += data
        if "td" in self._in and self.rows and self.rows[-1]["cells"]:
            self.rows[-1]["cells"][-1] += data


def chromium(test_case, *args):
    """Runs headless Chromium with a profile of its own on loopback; its standard output."""
    profile = temporary_folder(test_case, "monitors-chromium-")
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile] + (["--no-sandbox"] if os.geteuid() == 0 else []) + list(args)
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = process.communicate(timeout=BROWSER_SECONDS)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)  # its own session: the browser and every helper it started
            process.wait()
    return out.decode("utf-8", "replace")


def dom(test_case, url):
    # Time for every handler a name might have smuggled in to fire, had it been markup.
    return Page(chromium(test_case, "--virtual-time-budget=3000", "--dump-dom", url))


@unittest.skipIf(shutil.which("chromium") is None, "Debian's chromium is not installed")
class InABrowser(unittest.TestCase):
    def test_the_page_the_link_and_no_script_from_a_name(self):
        network = start_network(self, SCENARIO)
        exporter = Exporter(self, ["-s", network.servers(1, 2, 3)])
        for target, channel in ((1, "lobby"), (2, "lobby"), (3, "lobby"), (1, HOSTILE_CHANNEL)):
            status, _, body = exporter.get(probe_path(network.addr(target), channel))
            self.assertEqual(200, status, body)
        base = "http://%s" % exporter.address
        page = dom(self, base + "/")
        self.assertEqual(page.title, TITLE)
        self.assertNotIn("img", page.tags)
        self.assertNotIn("marquee", page.tags)
        self.assertNotIn("script", page.tags)
        rows = [row for row in page.rows if row["cells"]]
        self.assertEqual([row["cells"][1:4] for row in rows], [
            [network.addr(1), HOSTILE_CHANNEL, "channel_missing"],
            [network.addr(3), "lobby", "operator: " + HOSTILE_USER],
            [network.addr(2), "lobby", "unreachable"],
            [network.addr(1), "lobby", "operator: alice"],
        ])
        failed = rows[2]["links"][0]
        self.assertRegex(failed, r"^/logs\?id=\d+$")
        log = dom(self, base + failed)
        self.assertIn("trace of %s, channel lobby\n" % network.addr(2), log.pre)
        self.assertIn("result unreachable: connect failed: Connection refused (error 111)\n", log.pre)
        hostile = dom(self, base + rows[1]["links"][0])
        self.assertIn("received: 1001 member %s 0012\n" % HOSTILE_USER, hostile.pre)
        self.assertEqual(hostile.title, "opscan probe")
        self.assertNotIn("img", hostile.tags)
        folder = temporary_folder(self, "monitors-screenshot-")
        shot = os.path.join(folder, "page.png")
        chromium(self, "--window-size=1000,640", "--hide-scrollbars", "--screenshot=" + shot, base + "/")
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        if os.environ.get("OPSCAN_PAGE_SCREENSHOT"):
            shutil.copyfile(shot, os.environ["OPSCAN_PAGE_SCREENSHOT"])


if __name__ == "__main__":
    unittest.main()
