// The visit pool against loopback listeners that never answer and ports
// where nothing listens: the order records come in, the deadline of a round
// and of a single visit, a caller with no free thread, and a stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/settings.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "scripted_server.h"
#include "visit/pool.h"

namespace {

// Listens on 127.0.0.1 and never accepts: a connect succeeds, and nothing is ever said.
class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(0, bind(listener_, reinterpret_cast<sockaddr*>(&address), size));
        EXPECT_EQ(0, listen(listener_, 16));
        EXPECT_EQ(0, getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size));
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(listener_); }
    uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

// Settings for the servers "127.0.0.1:PORT", in order.
ScanSettings SettingsFor(const std::vector<uint16_t>& ports, int parallel) {
    ScanSettings settings;
    SetDefaultSettings(&settings);
    std::string list;
    for (uint16_t port : ports) list += "127.0.0.1:" + std::to_string(port) + " ";
    char why[kSettingErrorSize];
    EXPECT_EQ(1, ReadServerList(list.c_str(), &settings, why, sizeof why)) << why;
    settings.parallel = parallel;
    return settings;
}

class Collect : public RoundListener {
public:
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int index, const VisitRecord& record) override {
        indexes.push_back(index);
        results.push_back(record.result);
        elapsed.push_back(record.elapsedMs);
    }
    std::vector<int> indexes;
    std::vector<VisitResult> results;
    std::vector<uint64_t> elapsed;
    QuietProgress quiet;
};

// Pools are never destroyed: a visit left running at a stop keeps its thread.
VisitPool* NewPool(const ScanSettings& settings) {
    VisitPool* pool = new VisitPool;
    pool->Start(settings);
    return pool;
}

LogSink noLog;

TEST(VisitPool, RoundHandsOnInListOrderAndEndsAtItsDeadline) {
    SilentServer silent;
    struct Case {
        const char* what;
        int parallel;
        std::vector<VisitResult> results;
        uint64_t firstElapsedMinMs;  // the visit the deadline closed ran to it
    };
    // In parallel the unreachable ones end first and still come after the first;
    // in turn the visits after the first are never begun.
    const Case cases[] = {
        {"parallel", 3, {kResultTimeout, kResultUnreachable, kResultUnreachable}, 1200},
        {"in turn", 0, {kResultTimeout, kResultNotVisited, kResultNotVisited}, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t unused = UnusedLoopbackPort();
        ScanSettings settings =
            SettingsFor({silent.Port(), c.parallel == 0 ? silent.Port() : unused, unused}, c.parallel);
        VisitPool* pool = NewPool(settings);
        Collect round;
        uint64_t start = MonotonicMs();
        VisitOrder order = {&settings, "lobby", &noLog, (start + 1300) * 1000};
        EXPECT_EQ(1, pool->RunRound(order, &round, 1));
        uint64_t took = MonotonicMs() - start;
        EXPECT_EQ((std::vector<int>{0, 1, 2}), round.indexes);
        EXPECT_EQ(c.results, round.results);
        EXPECT_GE(round.elapsed[0], c.firstElapsedMinMs);
        if (c.parallel == 0) EXPECT_EQ(0u, round.elapsed[1]);  // not begun
        EXPECT_GE(took, 1300u);
        EXPECT_LT(took, 2300u);
        pool->End();
    }
}

TEST(VisitPool, SingleVisitsFromManyThreadsShareTheThreadsOrAreToldThereIsNoSlot) {
    SilentServer silent;
    ScanSettings settings = SettingsFor({silent.Port(), silent.Port(), silent.Port(), silent.Port()}, 2);
    VisitPool* pool = NewPool(settings);
    std::atomic<int> visited(0);
    std::atomic<int> noSlot(0);
    uint64_t start = MonotonicMs();
    std::vector<std::thread> callers;
    callers.reserve(4);
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            VisitOrder order = {&settings, "lobby", &noLog, (start + 1300) * 1000};
            VisitRecord record;
            OneVisitEnd end = pool->RunOne(order, i, &record);
            if (end == kOneVisited && record.result == kResultTimeout) ++visited;
            if (end == kOneNoSlot) ++noSlot;
        });
    }
    for (std::thread& caller : callers) caller.join();
    uint64_t took = MonotonicMs() - start;
    EXPECT_EQ(2, visited.load());
    EXPECT_EQ(2, noSlot.load());
    EXPECT_LT(took, 2300u);
    pool->End();
}

TEST(VisitPool, AStopWakesAVisitWaitedForWithoutDeadline) {
    SilentServer silent;
    for (int parallel : {1, 0}) {  // 0: a thread to visit in turn, as without -j
        SCOPED_TRACE(parallel);
        ScanSettings settings = SettingsFor({silent.Port()}, parallel);
        VisitPool* pool = NewPool(settings);
        std::atomic<int> ended(-1);
        std::thread caller([&] {
            VisitOrder order = {&settings, "lobby", &noLog, 0};
            VisitRecord record;
            ended = pool->RunOne(order, 0, &record);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(-1, ended.load());
        uint64_t stopped = MonotonicMs();
        pool->Stop();
        caller.join();
        EXPECT_EQ(kOneStopped, ended.load());
        EXPECT_LT(MonotonicMs() - stopped, 500u);
    }
}

}  // namespace
