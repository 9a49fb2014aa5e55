#include "serve/exporter.h"

#include <arpa/inet.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "report/exit_status.h"
#include "serve/exporter_state.h"
#include "serve/http_daemon.h"
#include "serve/probe_query.h"
#include "text/ipv6_text.h"
#include "text/shown_text.h"
#include "visit/servers_file.h"

namespace {

enum {
    kDrainPollMs = 10,
    kTickMs = 500,            // how often late requests and a hand-over are looked at
    kDrainSlackMs = 2000,     // past the longest probe: its answer's way out
    kChecksPerCoreShare = 2,  // at most one password check for every two cores
};

ExporterState state;
ProbeHistory history;
HttpDaemon daemons[2];  // the one serving, and the one a reload with new TLS settings starts
int serving = 0;
int retiring = -1;        // the daemon that handed over and still has connections; -1: none
uint64_t retireByUs = 0;  // MonotonicUs when it stops whatever it still has
WebConfig freshWeb;       // a reload reads here, so that a file that does not read leaves the old
ServerList spareList;     // likewise for -S: read anew here, then swapped with the list in use
ServerList* spare = &spareList;
ServerList* inUse = nullptr;

struct Listen {
    NetAddress address;
    uint16_t port;
    char shown[kIpv6TextSize + 8];  // "127.0.0.1:9612", "[::1]:9612"
};

// 127.0.0.0/8, ::1, or a 127 address mapped into IPv6.
int IsLoopback(const NetAddress& address) {
    static const uint8_t kLoopback6[kNetAddressBytes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (address.family == 4) return address.bytes[0] == 127;
    if (memcmp(address.bytes, kLoopback6, sizeof kLoopback6) == 0) return 1;
    return memcmp(address.bytes, kMapped, sizeof kMapped) == 0 && address.bytes[sizeof kMapped] == 127;
}

void ShowListen(Listen* listen) {
    if (listen->address.family == 6) {
        char address[kIpv6TextSize];
        FormatIpv6(listen->address.bytes, address, sizeof address);
        snprintf(listen->shown, sizeof listen->shown, "[%s]:%u", address, listen->port);
        return;
    }
    const uint8_t* octets = listen->address.bytes;
    snprintf(listen->shown, sizeof listen->shown, "%u.%u.%u.%u:%u", octets[0], octets[1], octets[2], octets[3],
             listen->port);
}

int SameTls(const WebConfig& a, const WebConfig& b) {
    auto samePem = [](const PemText& x, const PemText& y) {
        return x.length == y.length && memcmp(x.text, y.text, x.length) == 0;
    };
    return a.tls == b.tls && samePem(a.cert, b.cert) && samePem(a.key, b.key) && samePem(a.clientCa, b.clientCa) &&
           a.clientAuth == b.clientAuth && a.minVersion == b.minVersion;
}

// A reload that failed, and what stays: "reload: WHY; the old ... stays" as it always was.
void SayReloadFailed(const char* why, const char* stays) {
    char line[kWebConfigErrorSize + 64];
    snprintf(line, sizeof line, "reload: %s; %s", why, stays);
    const EventField reason[] = {{"reason", why, 0}};
    state.events.Tell(line, kLevelWarn, "reload failed", reason, 1);
}

// The list of -S again; 0 after saying why.
int ReloadServers(const ExporterPlan& plan) {
    const char* path = plan.serversFile;
    if (path == nullptr || strcmp(path, "-") == 0) return 1;  // nothing to read again
    char why[kSettingErrorSize];
    if (!ReadServersFileAt(path, spare, why, sizeof why)) {
        SayReloadFailed(why, "the old server list stays");
        return 0;
    }
    std::lock_guard<std::mutex> hold(state.configLock);
    ServerList* read = spare;
    spare = inUse;  // probes read the list only under the lock: none holds the old one after it
    inUse = read;
    state.servers = read;
    return 1;
}

// The longest a probe may take, and its answer's way out.
uint64_t DrainUs() {
    unsigned longestMs = kProbeLimitMaxMs;
    if (state.maxTimeMs != 0 && state.maxTimeMs < longestMs) longestMs = state.maxTimeMs;
    return (longestMs + kDrainSlackMs) * uint64_t{1000};
}

void StopRetiring() {
    if (retiring < 0) return;
    state.retiring.store(nullptr);
    daemons[retiring].Stop();
    retiring = -1;
}

// New TLS settings: a new daemon accepts on the same socket, then the old
// one stops accepting, answers what it has (each answer ending its
// connection) and stops once they are gone. 0 after saying why.
int HandOver(const char* path) {
    StopRetiring();  // a hand-over still under way ends here
    if (!daemons[1 - serving].StartBeside(daemons[serving], freshWeb, &state)) {
        char why[kSettingErrorSize];
        snprintf(why, sizeof why, "%s: cannot serve with its TLS settings: %s", path, strerror(errno));
        SayReloadFailed(why, "the old ones stay");
        return 0;
    }
    daemons[serving].Quiesce();
    state.retiring.store(daemons[serving].Handle());
    retiring = serving;
    retireByUs = MonotonicUs() + DrainUs();
    serving = 1 - serving;
    return 1;
}

void SayNotice(const WebConfig& web) {
    if (web.notice[0] == '\0') return;
    char plain[sizeof web.notice + 16];
    snprintf(plain, sizeof plain, "warning: %s", web.notice);
    const EventField reason[] = {{"reason", web.notice, 0}};
    state.events.Tell(plain, kLevelWarn, "web configuration", reason, 1);
}

// The web configuration again. 0 after saying why.
int ReloadWeb(const char* path) {
    if (path == nullptr) return 1;
    char why[kWebConfigErrorSize];
    if (!ReadWebConfig(path, &freshWeb, why, sizeof why)) {
        SayReloadFailed(why, "the old web configuration stays");
        return 0;
    }
    SayNotice(freshWeb);
    if (!SameTls(state.web, freshWeb) && !HandOver(path)) return 0;
    std::lock_guard<std::mutex> hold(state.configLock);
    state.web = freshWeb;
    return 1;
}

// Between signals: requests too slow to arrive are cut, and a daemon that
// handed over stops once its connections are gone.
void Tick() {
    uint64_t now = MonotonicUs();
    state.arrivals.CutLate(now);
    if (retiring >= 0 && (daemons[retiring].Connections() == 0 || now >= retireByUs)) StopRetiring();
}

void Reload(const ExporterPlan& plan) {
    int servers = ReloadServers(plan);
    int web = ReloadWeb(plan.webConfigPath);
    state.counters.lastReloadGood = servers && web;
    if (servers && web) {
        state.counters.lastGoodReloadUnixMs = WallClockUnixMs();
        state.events.Tell(nullptr, kLevelInfo, "reloaded", nullptr, 0);
    }
}

// A second stop ends the process at once, by that signal, as it would have uncaught.
void EndBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
}

// The probes in flight answer, then their connections end: by the time
// the longest probe may take, whatever a client still sends.
void Drain(const sigset_t& stops) {
    daemons[serving].Quiesce();
    uint64_t endUs = MonotonicUs() + DrainUs();
    timespec poll = {0, kDrainPollMs * 1000000L};
    while (state.openRequests.load() > 0 && MonotonicUs() < endUs) {
        int signal = sigtimedwait(&stops, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) EndBy(signal);
        state.arrivals.CutLate(MonotonicUs());
    }
    StopRetiring();
    daemons[serving].Stop();
}

// Sets up what the handlers share; 0 after saying why the web configuration does not read.
int Prepare(const ExporterPlan& plan) {
    state.events.Configure(plan.logFormat, plan.logLevel);
    const EventField version[] = {{"version", OPSCAN_VERSION, 0}};
    state.events.Write(kLevelInfo, "started", version, 1);
    inUse = plan.servers;
    state.servers = plan.servers;
    state.channel = plan.channel;
    state.logon = plan.logon;
    state.guestLogon = plan.guestLogon;
    state.timeoutMs = plan.timeoutMs;
    state.family = plan.family;
    state.log = plan.log;
    state.allowAnyTarget = plan.allowAnyTarget;
    state.anyTargetAccount = plan.anyTargetAccount;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    state.checks.SetCapacity(cores > kChecksPerCoreShare ? static_cast<int>(cores / kChecksPerCoreShare) : 1);
    state.timeoutOffsetMs = plan.timeoutOffsetMs;
    state.maxTimeMs = plan.maxTimeMs;
    state.counters.startedUnixMs = WallClockUnixMs();
    state.counters.lastReloadGood = 1;
    state.counters.lastGoodReloadUnixMs = state.counters.startedUnixMs;
    state.web.tls = 0;
    state.web.userCount = 0;
    char why[kWebConfigErrorSize];
    if (plan.webConfigPath != nullptr && !ReadWebConfig(plan.webConfigPath, &state.web, why, sizeof why)) {
        const EventField reason[] = {{"reason", why, 0}};
        state.events.Tell(why, kLevelError, "the web configuration does not read", reason, 1);
        return 0;
    }
    SayNotice(state.web);
    state.slots = plan.slots;
    state.history = &history;
    if (!history.Start(plan.historyLimit)) {
        fprintf(stderr, "opscan: --history-limit: no memory for %d probes\n", plan.historyLimit);
        return 0;
    }
    return 1;
}

void Announce(const Listen& listen) {
    char url[sizeof listen.shown + 16];
    snprintf(url, sizeof url, "%s://%s/", state.web.tls ? "https" : "http", listen.shown);
    char plain[sizeof url + 32];
    snprintf(plain, sizeof plain, "exporter listening on %s", url);
    const EventField address[] = {{"address", url, 0}};
    state.events.Tell(plain, kLevelInfo, "listening", address, 1);
    if (!IsLoopback(listen.address) && state.web.userCount == 0) {
        char warning[sizeof listen.shown + 160];
        snprintf(warning, sizeof warning,
                 "warning: %s is not a loopback address and there is no basic auth: whoever reaches it can "
                 "make opscan visit servers",
                 listen.shown);
        state.events.Tell(warning, kLevelWarn, "no basic auth on an address beyond loopback", address, 1);
    }
}

void SayStop(const char* msg, int signal) {
    const EventField named[] = {{"signal", signal == SIGINT ? "SIGINT" : "SIGTERM", 0}};
    state.events.Write(kLevelInfo, msg, named, 1);
}

}  // namespace

int RunExporter(const ExporterPlan& plan) {
    if (!Prepare(plan)) return kExitBadSetting;
    Listen listen = {plan.address, plan.port, ""};
    ShowListen(&listen);
    // Taken by this thread alone: every thread the daemon starts inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a scraper that went away is a failed send, not the end
    // No thread runs yet: what the slots can make ready now costs least.
    plan.slots->Prepare(plan.visitsAtOnce);
    StartSlots(plan.slots, plan.visitsAtOnce, 1);
    // A ring for each probe the slots hold at once, which Start has sized.
    if (!state.transcripts.Start(plan.slots->Room())) {
        fprintf(stderr, "opscan: no memory for the transcripts of %d probes\n", plan.slots->Room());
        plan.slots->End();
        return kExitBadSetting;
    }
    if (!daemons[serving].Start(listen.address, listen.port, state.web, &state)) {
        const char* reason = strerror(errno);
        char plain[sizeof listen.shown + 160];
        snprintf(plain, sizeof plain, "--listen: cannot serve on %s: %s", listen.shown, reason);
        const EventField fields[] = {{"address", listen.shown, 0}, {"reason", reason, 0}};
        state.events.Tell(plain, kLevelError, "cannot listen", fields, 2);
        return kExitCannotStart;
    }
    Announce(listen);
    timespec tick = {0, kTickMs * 1000000L};
    for (;;) {
        int signal = sigtimedwait(&stops, nullptr, &tick);
        if (signal < 0) {
            Tick();
            continue;
        }
        if (signal != SIGHUP) {
            SayStop("stopping", signal);
            Drain(stops);
            SayStop("stopped", signal);
            return kExitDone;
        }
        Reload(plan);
    }
}
