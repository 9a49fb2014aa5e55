/*
 * Writes the exporter's HTML page in pieces: a head with an example probe link, a table of recent
 * probes when the history keeps them, and the closing tags. The link is put together in a local
 * buffer, while the history writes its own rows straight to the output. The target is
 * percent-encoded first, so that it can neither end the href attribute nor open a tag.
 */
#include "serve/front_page.h"

#include <stdio.h>

namespace {

const char kHead[] =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>opscan exporter</title></head><body>\n"
    "<h1>opscan exporter</h1>\n"
    "<p>Who holds channel operator status, one chat server per scrape.</p>\n"
    "<ul>\n";

// Begins with the ">" that closes the example link's opening tag, so it has to follow the href
// directly.
const char kTail[] =
    ">/probe?target=HOST[:PORT]&amp;channel=CHANNEL</a>"
    " (<code>&amp;all=1</code>: the whole member list; <code>&amp;debug=true</code>: the visit's log)</li>\n"
    "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li>\n"
    "</ul>\n";

const char kTableHead[] =
    "<style>#probes{border-collapse:collapse}#probes td{vertical-align:top}"
    "#probes td{white-space:nowrap}#probes td.good{color:#116611}#probes td.bad{color:#aa1111;font-weight:bold}"
    "#probes td:nth-child(3),#probes td:nth-child(4){white-space:normal;max-width:20em;word-break:break-all}"
    "</style>\n"
    "<h2>Recent probes</h2>\n"
    "<p>The latest probes, and the latest that failed, newest first.</p>\n"
    "<table id=\"probes\" border=\"1\" cellpadding=\"4\">\n"
    "<tr><th>time</th><th>target</th><th>channel</th><th>result</th><th>duration</th><th>transcript</th></tr>\n";

const char kEnd[] = "</body></html>\n";

// An entry's text as a query's value inside an HTML attribute: anything but
// letters, digits and ".-_:" percent-encoded.
void WriteQueryValue(const char* text, char* into, size_t size) {
    size_t at = 0;
    // Unsigned, or a byte above 127 would be sign-extended and print as more than two hex digits.
    // An encoded byte needs four places with its terminator; a text too long is cut between bytes,
    // never inside a "%5B".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0' && at + 4 < size; ++p) {
        int plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '.' ||
                    *p == '-' || *p == '_' || *p == ':';
        if (plain) {
            into[at++] = static_cast<char>(*p);
        } else {
            at += static_cast<size_t>(snprintf(into + at, size - at, "%%%02X", *p));
        }
    }
    into[at] = '\0';
}

}  // namespace

void WriteFrontPage(const char* firstTarget, int withChannel, ProbeHistory* history, Output* out) {
    char target[512];
    WriteQueryValue(firstTarget, target, sizeof target);
    // The 64 spare bytes cover the fixed markup around the target and the optional channel, 46
    // characters together.
    char lead[sizeof kHead + sizeof target + sizeof kTail + 64];
    int length = snprintf(lead, sizeof lead, "%s<li><a href=\"/probe?target=%s%s\"%s", kHead, target,
                          withChannel ? "&amp;channel=lobby" : "", kTail);
    // Written only when it fitted whole, as a cut lead would leave a tag open.
    if (length > 0 && static_cast<size_t>(length) < sizeof lead) out->Write(lead, static_cast<size_t>(length));
    if (history->Keeps()) {
        out->Write(kTableHead, sizeof kTableHead - 1);
        history->WriteRows(out);
        // 9 is the length of this text with its newline, and has to change with it.
        out->Write("</table>\n", 9);
    }
    out->Write(kEnd, sizeof kEnd - 1);
}
