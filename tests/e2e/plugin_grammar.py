"""The check plugin API's grammar for the first line of a plugin's output:
`SERVICE STATUS - text | perfdata`, with perfdata as the plugin
guidelines define it: 'label'=value[UOM];[warn];[crit];[min];[max]."""

import re

_NUMBER = r"-?[0-9]+(?:\.[0-9]+)?"
_RANGE = r"(?:@?(?:~|%s)?(?::(?:%s)?)?)" % (_NUMBER, _NUMBER)
_LABEL = r"(?:'(?:[^'=]|'')+'|[^ '=]+)"
_UOM = r"(?:s|ms|us|%|B|KB|MB|TB|c)?"
PERF_ITEM = re.compile(r"%s=%s%s(?:;%s(?:;%s(?:;(?:%s)?(?:;(?:%s)?)?)?)?)?\Z"
                       % (_LABEL, _NUMBER, _UOM, _RANGE, _RANGE, _NUMBER, _NUMBER))
FIRST_LINE = re.compile(r"\A(?P<service>[A-Z][A-Z0-9_]*) (?P<status>OK|WARNING|CRITICAL|UNKNOWN) - "
                        r"(?P<text>[^|\n]*?)(?: \| (?P<perf>[^|\n]+))?\Z")


def check_first_line(test_case, line):
    """Fails unless line follows the grammar; returns (status, text, perf items)."""
    match = FIRST_LINE.match(line)
    test_case.assertIsNotNone(match, "not a plugin status line: %r" % line)
    perf = match.group("perf")
    items = perf.split(" ") if perf else []
    for item in items:
        test_case.assertRegex(item, PERF_ITEM, "perfdata item %r of %r" % (item, line))
    return match.group("status"), match.group("text"), items
