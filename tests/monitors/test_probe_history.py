"""The exporter's recent probes: the page at / lists them newest first,
each with a link to its transcript at /logs?id=ID; failed probes are kept
apart so that good ones cannot push them out; names from servers and
requests are HTML text, never markup; --history-limit=0 keeps none."""

import html
import re
import unittest

from chat_network import start_network
from exporter_runs import Exporter
from test_exporter import probe_path

HOSTILE_USER = "<script>document.title='pwned'</script><img/src=x/onerror=document.title='pwned'>"
HISTORY = """
server %1
  channel lobby
    member alice 0012
server %2 down
server %3
  channel "<b>lobby</b>"
    member "{user}" 0012
""".replace("{user}", HOSTILE_USER.replace('"', '\\"'))

ROW = re.compile(r'<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td class="\w+">(\w+)[^<]*</td>'
                 r'<td>([\d.]+) ms</td><td><a href="/logs\?id=(\d+)">log</a></td></tr>')


def escaped(text):
    """text as the exporter writes it into HTML."""
    return html.escape(text, quote=True).replace("&#x27;", "&#39;")


def rows(page):
    return [match.groups() for match in ROW.finditer(page)]


class ProbeHistory(unittest.TestCase):
    def probe(self, exporter, target, channel="lobby"):
        status, _, body = exporter.get(probe_path(target, channel))
        self.assertEqual(200, status, body)

    def test_the_page_lists_the_probes_and_links_each_transcript(self):
        network = start_network(self, HISTORY)
        exporter = Exporter(self, ["--history-limit=3", "-s", network.servers(1, 2, 3)])
        self.probe(exporter, network.addr(2))  # the one failure, then more good probes than a ring holds
        self.probe(exporter, network.addr(3), "<b>lobby</b>")
        for _ in range(3):
            self.probe(exporter, network.addr(1))
        status, headers, page = exporter.get("/")
        self.assertEqual((200, "text/html; charset=utf-8"), (status, headers["content-type"]))
        found = rows(page)
        self.assertEqual([(target, channel, result) for _, target, channel, result, _, _ in found],
                         [(network.addr(1), "lobby", "operator")] * 3 + [(network.addr(2), "lobby", "unreachable")])
        ids = [int(row[5]) for row in found]
        self.assertEqual(ids, [5, 4, 3, 1])  # newest first; the failure outlives the good probe after it
        self.assertNotIn("<script>", page)
        status, headers, log = exporter.get("/logs?id=1")
        self.assertEqual((200, "text/html; charset=utf-8"), (status, headers["content-type"]))
        text = html.unescape(re.search(r'<pre id="transcript">(.*)</pre>', log, re.S).group(1))
        self.assertIn("trace of %s, channel lobby\n" % network.addr(2), text)
        self.assertRegex(text, r"result unreachable: connect failed: Connection refused \(error 111\)\n")
        # The hostile probe is gone from the page, but not its escaping: fetch it while kept.
        exporter2 = Exporter(self, ["-s", network.servers(3)])
        self.probe(exporter2, network.addr(3), "<b>lobby</b>")
        _, _, page = exporter2.get("/")
        self.assertEqual(rows(page)[0][2], "&lt;b&gt;lobby&lt;/b&gt;")
        self.assertIn(">operator: %s</td>" % escaped(HOSTILE_USER), page)
        self.assertNotIn("<script>", page)
        _, _, log = exporter2.get("/logs?id=1")
        self.assertNotIn("<script>", log)
        self.assertNotIn("<b>", log)
        self.assertIn(escaped(HOSTILE_USER), log)
        for gone in ("/logs?id=2", "/logs?id=0", "/logs?id=x", "/logs"):
            self.assertEqual(404, exporter2.get(gone)[0], gone)

    def test_a_limit_of_0_keeps_nothing(self):
        network = start_network(self, HISTORY)
        exporter = Exporter(self, ["--history-limit=0", "-s", network.servers(1)])
        self.probe(exporter, network.addr(1))
        _, _, page = exporter.get("/")
        self.assertNotIn("<table", page)
        self.assertEqual(404, exporter.get("/logs?id=1")[0])


if __name__ == "__main__":
    unittest.main()
