#include "scan/scan_parallel.h"

#include <errno.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scan/scan_visit.h"

namespace {

// Static, one of each per server: a visit shares nothing with another.
OperatorScanClient clients[kServerCountMax];
BlockOutput blocks[kServerCountMax];
VisitRecord outcomes[kServerCountMax];
DiscardOutput discard;
char logPrefixes[kServerCountMax][kServerEntrySize + 3];

std::atomic<int> nextVisit(0);
std::mutex doneLock;
std::condition_variable doneSignal;
int done[kServerCountMax];  // guarded by doneLock

void Work(const ScanSettings* settings) {
    for (;;) {
        int i = nextVisit.fetch_add(1);
        if (i >= settings->serverCount) return;
        VisitServer(&clients[i], *settings, settings->servers[i], &outcomes[i]);
        {
            std::lock_guard<std::mutex> hold(doneLock);
            done[i] = 1;
        }
        doneSignal.notify_one();
    }
}

void WaitUntilDone(int i) {
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [i] { return done[i] != 0; });
}

}  // namespace

int VisitInParallel(const ScanSettings& settings, const char* channel, int json, DeliverVisit deliver, void* context) {
    int count = settings.serverCount;
    int logError = 0;
    for (int i = 0; i < count; ++i) {
        done[i] = 0;
        blocks[i].Clear();
        clients[i].SetChannel(channel);
        clients[i].SetOutput(json ? static_cast<ChatOutput*>(&discard) : &blocks[i]);
        if (settings.logPath != nullptr) {
            snprintf(logPrefixes[i], sizeof logPrefixes[i], "[%s] ", settings.servers[i].text);
            clients[i].SetLogPrefix(logPrefixes[i]);
            if (!clients[i].OpenLog(settings.logPath) && logError == 0) logError = errno != 0 ? errno : EIO;
        }
    }
    nextVisit = 0;
    int workerCount = settings.parallel < count ? settings.parallel : count;
    std::thread workers[kParallelMax];
    for (int w = 0; w < workerCount; ++w) workers[w] = std::thread(Work, &settings);
    for (int i = 0; i < count; ++i) {
        WaitUntilDone(i);
        deliver(i, blocks[i], outcomes[i], context);
    }
    for (int w = 0; w < workerCount; ++w) workers[w].join();
    for (int i = 0; i < count; ++i) {
        clients[i].CloseLog();
        if (logError == 0) logError = clients[i].LogWriteError();
    }
    return logError;
}
