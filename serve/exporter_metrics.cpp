/*
 * Turns the exporter's counters and a few readings of its own process into Prometheus text.
 * CountAnswer and CountProbe raise the counters by status and by result, while a scrape loads them
 * one at a time without a lock, so one answer can mix slightly different moments. Position ties
 * the two sides together: slot i of an array belongs to entry i of kHttpCodes or kResultKinds, in
 * counting and in writing alike.
 */
#include "serve/exporter_metrics.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "report/prometheus_text.h"

// 413, 414, 431 and 505 are libmicrohttpd's own.
const unsigned kHttpCodes[kHttpCodeCount] = {200, 400, 401, 403, 404, 405, 413, 414, 431, 500, 503, 505};

namespace {

enum { kStatmSize = 128, kDirentBufferSize = 4096 };

// name{key="value"} VALUE
void WriteLabelled(PrometheusText* text, const MetricFamily& family, const char* key, const char* value,
                   uint64_t count) {
    text->BeginSample(family.name);
    text->Label(key, value);
    text->EndSample(count, 0);
}

// Resident pages from /proc/self/statm, in bytes; 0 when it does not read.
uint64_t ResidentBytes() {
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[kStatmSize];
    // One byte is held back for the terminator, as the kernel's text has none and strtoull needs
    // an end.
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    // "SIZE RESIDENT ...", in pages
    char* end = nullptr;
    // The first number is parsed only to find where it ends. "5000 1200 ..." leaves end before "
    // 1200", and with 4096-byte pages the result is 1200 * 4096 = 4915200.
    strtoull(text, &end, 10);
    const char* second = end;
    unsigned long long resident = strtoull(second, &end, 10);
    // strtoull moves end only past digits it has read, so an unmoved end means there was no second
    // number.
    if (end == second) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The entries of /proc/self/fd, read with a buffer of our own (readdir's is the heap's).
uint64_t OpenDescriptors() {
    int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Aligned for the 64-bit fields that begin each record. A folder larger than the buffer takes
    // several calls, until one returns 0.
    alignas(8) char buffer[kDirentBufferSize];
    uint64_t count = 0;
    long got;
    while ((got = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < got;) {
            const char* name = buffer + at + 19;  // d_ino 8, d_off 8, d_reclen 2, d_type 1
            unsigned short length = *reinterpret_cast<const unsigned short*>(buffer + at + 16);
            // Leaves out "." and "..", which are no descriptors.
            if (name[0] != '.') ++count;
            at += length;
        }
    }
    close(fd);
    // With 0, 1 and 2 open, fd itself is listed as well: 4 entries give 3.
    return count > 0 ? count - 1 : 0;  // not the one reading the folder
}

void WriteProcess(const ExporterCounters& c, PrometheusText* text) {
    text->Single({"process_resident_memory_bytes", "gauge", "Resident memory size in bytes."}, ResidentBytes(), 0);
    text->Single({"process_open_fds", "gauge", "Number of open file descriptors."}, OpenDescriptors(), 0);
    rlimit limit;
    // An unlimited or unreadable limit has no number to show, so the family is then left out.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        text->Single({"process_max_fds", "gauge", "Maximum number of open file descriptors."}, limit.rlim_cur, 0);
    }
    text->Single({"process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds."},
                 static_cast<uint64_t>(c.startedUnixMs), 3);
}

void WriteProbes(const ExporterCounters& c, PrometheusText* text) {
    MetricFamily probes = {"opscan_exporter_probes_total", "counter", "Probes that ran a visit, by its result."};
    text->Family(probes);
    // Results that never occurred are written too, with 0, so each series is there from the first
    // scrape.
    for (int k = 0; k < kResultKindCount; ++k)
        WriteLabelled(text, probes, "result", kResultKinds[k].name, c.probes[k].load());
    MetricFamily refused = {"opscan_exporter_probes_refused_total", "counter",
                            "Probes refused: a target not in the list (403), no free visit slot (503)."};
    text->Family(refused);
    WriteLabelled(text, refused, "reason", "target_not_allowed", c.refusedTarget.load());
    WriteLabelled(text, refused, "reason", "no_slot", c.refusedNoSlot.load());
    // Loaded once, so that the test and the value agree. A negative count shows as 0: cast
    // unsigned, -1 would read 18446744073709551615.
    int64_t inFlight = c.inFlight.load();
    text->Single({"opscan_exporter_probes_in_flight", "gauge", "Probes running now."},
                 static_cast<uint64_t>(inFlight > 0 ? inFlight : 0), 0);
}

}  // namespace

// Searches the table for the code's slot; the increment is atomic, so answers on several threads
// can count at once.
void CountAnswer(ExporterCounters* counters, unsigned code) {
    for (int i = 0; i < kHttpCodeCount; ++i) {
        if (kHttpCodes[i] == code) ++counters->requests[i];
    }
}

void CountProbe(ExporterCounters* counters, VisitResult result) {
    for (int k = 0; k < kResultKindCount; ++k) {
        if (kResultKinds[k].result == result) ++counters->probes[k];
    }
}

void WriteExporterMetrics(const ExporterCounters& c, Output* output) {
    PrometheusText text(output);
    MetricFamily build = {"opscan_build_info", "gauge", "Always 1, labelled by the version that runs."};
    text.Family(build);
    WriteLabelled(&text, build, "version", OPSCAN_VERSION, 1);
    WriteProbes(c, &text);
    MetricFamily requests = {"opscan_exporter_http_requests_total", "counter", "HTTP answers, by status code."};
    text.Family(requests);
    // The labels come from the same table CountAnswer searches, so a status added there, with
    // kHttpCodeCount raised, is both counted and shown.
    for (int i = 0; i < kHttpCodeCount; ++i) {
        char code[16];
        snprintf(code, sizeof code, "%u", kHttpCodes[i]);
        WriteLabelled(&text, requests, "code", code, c.requests[i].load());
    }
    text.Single({"opscan_exporter_config_last_reload_successful", "gauge",
                 "1 when the last reading of the server list and the web configuration went through."},
                static_cast<uint64_t>(c.lastReloadGood.load()), 0);
    text.Single({"opscan_exporter_config_last_reload_success_timestamp_seconds", "gauge",
                 "When the configuration was last read whole, in Unix seconds."},
                static_cast<uint64_t>(c.lastGoodReloadUnixMs.load()), 3);
    WriteProcess(c, &text);
}
