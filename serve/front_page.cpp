#include "serve/front_page.h"

#include <stdio.h>

namespace {

const char kHead[] =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>opscan exporter</title></head><body>\n"
    "<h1>opscan exporter</h1>\n"
    "<p>Who holds channel operator status, one chat server per scrape.</p>\n"
    "<ul>\n";

const char kTail[] =
    ">/probe?target=HOST[:PORT]&amp;channel=CHANNEL</a>"
    " (<code>&amp;all=1</code>: the whole member list; <code>&amp;debug=true</code>: the visit's log)</li>\n"
    "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li>\n"
    "</ul>\n"
    "</body></html>\n";

// An entry's text as a query's value inside an HTML attribute: anything but
// letters, digits and ".-_:" percent-encoded.
void WriteQueryValue(const char* text, char* into, size_t size) {
    size_t at = 0;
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

size_t WriteFrontPage(const char* firstTarget, int withChannel, char* into, size_t size) {
    char target[512];
    WriteQueryValue(firstTarget, target, sizeof target);
    int length = snprintf(into, size, "%s<li><a href=\"/probe?target=%s%s\"%s", kHead, target,
                          withChannel ? "&amp;channel=lobby" : "", kTail);
    if (length < 0) return 0;
    return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}
