#include "serve/exporter.h"

#include <arpa/inet.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/wall_clock.h"
#include "report/exit_status.h"
#include "serve/exporter_state.h"
#include "serve/http_daemon.h"
#include "text/shown_text.h"
#include "visit/servers_file.h"

namespace {

enum { kDrainPollMs = 10 };

ExporterState state;
HttpDaemon daemons[2];  // the one serving, and the one a reload with new TLS settings starts
int serving = 0;
WebConfig freshWeb;    // a reload reads here, so that a file that does not read leaves the old
ServerList spareList;  // likewise for -S: read anew here, then swapped with the list in use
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

// The web configuration again; new TLS settings take a new daemon, started
// before the old one stops. 0 after saying why.
int ReloadWeb(const char* path, const Listen& listen) {
    if (path == nullptr) return 1;
    char why[kWebConfigErrorSize];
    if (!ReadWebConfig(path, &freshWeb, why, sizeof why)) {
        fprintf(stderr, "opscan: reload: %s; the old web configuration stays\n", why);
        return 0;
    }
    int restart = !SameTls(state.web, freshWeb);
    if (restart && !daemons[1 - serving].Start(listen.address, listen.port, freshWeb, &state)) {
        fprintf(stderr, "opscan: reload: %s: cannot serve with its TLS settings: %s; the old ones stay\n", path,
                strerror(errno));
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(state.configLock);
        state.web = freshWeb;
    }
    if (restart) {
        daemons[serving].Quiesce();
        daemons[serving].Stop();  // after the probes on its connections answered
        serving = 1 - serving;
    }
    return 1;
}

void Reload(const ExporterPlan& plan, const Listen& listen) {
    int servers = ReloadServers(plan);
    int web = ReloadWeb(plan.webConfigPath, listen);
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

// The probes in flight answer, then their connections end.
void Drain(const sigset_t& stops) {
    daemons[serving].Quiesce();
    timespec poll = {0, kDrainPollMs * 1000000L};
    while (state.openRequests.load() > 0) {
        int signal = sigtimedwait(&stops, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) EndBy(signal);
    }
    daemons[serving].Stop();
}

// Sets up what the handlers share; 0 after saying why the web configuration does not read.
int Prepare(const ExporterPlan& plan) {
    inUse = plan.servers;
    state.servers = plan.servers;
    state.channel = plan.channel;
    state.logon = plan.logon;
    state.timeoutMs = plan.timeoutMs;
    state.log = plan.log;
    state.allowAnyTarget = plan.allowAnyTarget;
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
    state.slots = plan.slots;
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
    for (;;) {
        int signal = 0;
        if (sigwait(&stops, &signal) != 0) continue;
        if (signal != SIGHUP) break;
        Reload(plan, listen);
    }
    Drain(stops);
    return kExitDone;
}
