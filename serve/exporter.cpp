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
    uint32_t address;
    uint16_t port;
    char shown[32];  // "127.0.0.1:9612"
};

int IsLoopback(uint32_t address) { return (ntohl(address) >> 24) == 127; }

int SameTls(const WebConfig& a, const WebConfig& b) {
    auto samePem = [](const PemText& x, const PemText& y) {
        return x.length == y.length && memcmp(x.text, y.text, x.length) == 0;
    };
    return a.tls == b.tls && samePem(a.cert, b.cert) && samePem(a.key, b.key) && samePem(a.clientCa, b.clientCa) &&
           a.clientAuth == b.clientAuth && a.minVersion == b.minVersion;
}

// The list of -S again; 0 after saying why.
int ReloadServers(const ExporterPlan& plan) {
    const char* path = plan.serversFile;
    if (path == nullptr || strcmp(path, "-") == 0) return 1;  // nothing to read again
    char why[kSettingErrorSize];
    if (!ReadServersFileAt(path, spare, why, sizeof why)) {
        fprintf(stderr, "opscan: reload: %s; the old server list stays\n", why);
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
        fprintf(stderr, "opscan: reload: %s: cannot serve with its TLS settings: %s; the old ones stay\n", path,
                strerror(errno));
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
    if (web.notice[0] != '\0') fprintf(stderr, "opscan: warning: %s\n", web.notice);
}

// The web configuration again. 0 after saying why.
int ReloadWeb(const char* path) {
    if (path == nullptr) return 1;
    char why[kWebConfigErrorSize];
    if (!ReadWebConfig(path, &freshWeb, why, sizeof why)) {
        fprintf(stderr, "opscan: reload: %s; the old web configuration stays\n", why);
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
    if (servers && web) state.counters.lastGoodReloadUnixMs = WallClockUnixMs();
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
    inUse = plan.servers;
    state.servers = plan.servers;
    state.channel = plan.channel;
    state.logon = plan.logon;
    state.guestLogon = plan.guestLogon;
    state.timeoutMs = plan.timeoutMs;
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
        fprintf(stderr, "opscan: %s\n", why);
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
    fprintf(stderr, "opscan: exporter listening on %s://%s/\n", state.web.tls ? "https" : "http", listen.shown);
    if (!IsLoopback(listen.address) && state.web.userCount == 0) {
        fprintf(stderr,
                "opscan: warning: %s is not a loopback address and there is no basic auth: whoever reaches it can "
                "make opscan visit servers\n",
                listen.shown);
    }
}

}  // namespace

int RunExporter(const ExporterPlan& plan) {
    if (!Prepare(plan)) return kExitBadSetting;
    Listen listen = {plan.address, plan.port, ""};
    in_addr shownAddress = {plan.address};
    snprintf(listen.shown, sizeof listen.shown, "%s:%u", inet_ntoa(shownAddress), plan.port);
    // Taken by this thread alone: every thread the daemon starts inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a scraper that went away is a failed send, not the end
    StartSlots(plan.slots, plan.visitsAtOnce, 1);
    if (!daemons[serving].Start(listen.address, listen.port, state.web, &state)) {
        fprintf(stderr, "opscan: --listen: cannot serve on %s: %s\n", listen.shown, strerror(errno));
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
        if (signal != SIGHUP) break;
        Reload(plan);
    }
    Drain(stops);
    return kExitDone;
}
