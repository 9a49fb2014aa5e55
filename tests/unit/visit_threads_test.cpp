// The visit slots (threads, and the loops of many visits) and the round over
// them against loopback listeners that never answer and ports where nothing
// listens: the order records come in, the deadline of a round and of a
// single visit, a caller with no free slot, and a stop; and a round over
// slots that hold fewer visits than the list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_settings.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "scripted_server.h"
#include "visit/visit_loops.h"
#include "visit/visit_round.h"
#include "visit/visit_threads.h"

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
RunSettings SettingsFor(const std::vector<uint16_t>& ports, int parallel) {
    RunSettings settings;
    SetDefaultSettings(&settings);
    std::string list;
    for (uint16_t port : ports) list += "127.0.0.1:" + std::to_string(port) + " ";
    char why[kSettingErrorSize];
    EXPECT_EQ(1, ReadServerList(list.c_str(), &settings.servers, why, sizeof why)) << why;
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

enum SlotsKind { kThreads, kLoops };
const SlotsKind kSlotsKinds[] = {kThreads, kLoops};

// Never destroyed: a visit left running at a stop keeps its thread.
VisitSlots* NewSlots(SlotsKind kind, const RunSettings& settings) {
    VisitSlots* slots = kind == kThreads ? static_cast<VisitSlots*>(new VisitThreads) : new VisitLoops;
    slots->Start(RoundThreads(settings));
    return slots;
}

// Ends the slots and frees them.
void EndSlots(SlotsKind kind, VisitSlots* slots) {
    slots->End();
    if (kind == kThreads) {
        delete static_cast<VisitThreads*>(slots);
    } else {
        delete static_cast<VisitLoops*>(slots);
    }
}

LogSink noLog;

// The plan of the settings' visit `index`, by deadlineUs.
VisitPlan PlanOf(const RunSettings& settings, int index, uint64_t deadlineUs) {
    VisitPlan plan = RoundPlan(settings, &noLog);
    plan.entry = &settings.servers.entries[index];
    plan.channel = "lobby";
    plan.deadlineUs = deadlineUs;
    return plan;
}

TEST(VisitSlots, RoundHandsOnInListOrderAndEndsAtItsDeadline) {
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
    for (SlotsKind kind : kSlotsKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(kind == kThreads ? "threads" : "loops");
            uint16_t unused = UnusedLoopbackPort();
            RunSettings settings =
                SettingsFor({silent.Port(), c.parallel == 0 ? silent.Port() : unused, unused}, c.parallel);
            VisitSlots* threads = NewSlots(kind, settings);
            VisitRound visits(threads);
            Collect round;
            uint64_t start = MonotonicMs();
            EXPECT_EQ(1, RunRound(&visits, settings.servers, PlanOf(settings, 0, (start + 1300) * 1000), &round, 1));
            uint64_t took = MonotonicMs() - start;
            EXPECT_EQ((std::vector<int>{0, 1, 2}), round.indexes);
            EXPECT_EQ(c.results, round.results);
            EXPECT_GE(round.elapsed[0], c.firstElapsedMinMs);
            if (c.parallel == 0) EXPECT_EQ(0u, round.elapsed[1]);  // not begun
            EXPECT_GE(took, 1300u);
            EXPECT_LT(took, 2300u);
            EndSlots(kind, threads);
        }
    }
}

TEST(VisitSlots, SingleVisitsFromManyThreadsShareTheSlotsOrAreToldThereIsNoSlot) {
    SilentServer silent;
    RunSettings settings = SettingsFor({silent.Port(), silent.Port(), silent.Port(), silent.Port()}, 2);
    for (SlotsKind kind : kSlotsKinds) {
        SCOPED_TRACE(kind == kThreads ? "threads" : "loops");
        VisitSlots* threads = NewSlots(kind, settings);
        std::atomic<int> visited(0);
        std::atomic<int> noSlot(0);
        uint64_t start = MonotonicMs();
        std::vector<std::thread> callers;
        callers.reserve(4);
        for (int i = 0; i < 4; ++i) {
            callers.emplace_back([&, i] {
                VisitRecord record;
                VisitOutcome end = VisitOnce(threads, PlanOf(settings, i, (start + 1300) * 1000), &record);
                if (end == kVisitDone && record.result == kResultTimeout) ++visited;
                if (end == kVisitNoSlot) ++noSlot;
            });
        }
        for (std::thread& caller : callers) caller.join();
        uint64_t took = MonotonicMs() - start;
        EXPECT_EQ(2, visited.load());
        EXPECT_EQ(2, noSlot.load());
        EXPECT_LT(took, 2300u);
        EndSlots(kind, threads);
    }
}

TEST(VisitSlots, AStopWakesAVisitWaitedForWithoutDeadline) {
    SilentServer silent;
    for (SlotsKind kind : kSlotsKinds) {
        for (int parallel : {1, 0}) {  // 0: a thread to visit in turn, as without -j
            SCOPED_TRACE(parallel);
            SCOPED_TRACE(kind == kThreads ? "threads" : "loops");
            RunSettings settings = SettingsFor({silent.Port()}, parallel);
            VisitSlots* threads = NewSlots(kind, settings);
            std::atomic<int> ended(-1);
            std::thread caller([&] {
                VisitRecord record;
                ended = VisitOnce(threads, PlanOf(settings, 0, 0), &record);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(-1, ended.load());
            uint64_t stopped = MonotonicMs();
            threads->Stop();
            caller.join();
            EXPECT_EQ(kVisitStopped, ended.load());
            EXPECT_LT(MonotonicMs() - stopped, 500u);
        }
    }
}

// Slots with room for two plans, each ended when it is awaited, its record
// telling the entry's port as its user count; the plan for port noRoomFor
// finds no room by its deadline.
class TwoAtATime : public VisitSlots {
public:
    int Start(int) override { return 2; }
    void SayShortfall(int, int) override {}
    int Submit(const VisitPlan& plan) override {
        if (plan.entry->port == noRoomFor) return kNoRoom;
        for (int t = 0; t < 2; ++t) {
            if (held_[t]) continue;
            held_[t] = 1;
            ports_[t] = plan.entry->port;
            into_[t] = plan.record;
            ++submitted;
            return t;
        }
        ADD_FAILURE() << "more plans handed in than there is room for";
        return kNoRoom;
    }
    int Room() const override { return 2; }
    SlotState Await(int, uint64_t) override { return kSlotEnded; }
    void Cut(int) override {}
    const VisitMarks& Marks(int) override { return marks_; }
    // The record goes where the plan said, or to `record`.
    void Release(int ticket, VisitRecord* record) override {
        VisitRecord* filled = into_[ticket] != nullptr ? into_[ticket] : record;
        if (filled == nullptr) {
            held_[ticket] = 0;
            return;
        }
        *filled = VisitRecord();
        filled->users = ports_[ticket];
        if (record != nullptr && record != filled) *record = *filled;
        held_[ticket] = 0;
    }
    void Stop() override {}
    int Stopped() override { return 0; }
    void End() override {}

    int submitted = 0;
    uint16_t noRoomFor = 0;

private:
    int held_[2] = {};
    uint16_t ports_[2] = {};
    VisitRecord* into_[2] = {};
    VisitMarks marks_;
};

class CollectUsers : public RoundListener {
public:
    VisitProgress* BeginVisit(int) override { return &quiet; }
    void EndVisit(int index, const VisitRecord& record) override {
        indexes.push_back(index);
        users.push_back(record.users);
        results.push_back(record.result);
    }
    std::vector<int> indexes;
    std::vector<int> users;
    std::vector<VisitResult> results;
    QuietProgress quiet;
};

TEST(VisitRound, HandsOnAListLongerThanTheSlotsHoldInListOrder) {
    RunSettings settings = SettingsFor({1, 2, 3, 4, 5}, 0);
    TwoAtATime slots;
    VisitRound round(&slots);
    CollectUsers listener;
    EXPECT_EQ(1, RunRound(&round, settings.servers, PlanOf(settings, 0, 0), &listener, 1));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), listener.indexes);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), listener.users);
    EXPECT_EQ(5, slots.submitted);
}

// Past a round's deadline a plan may find no room at all: its server is
// still written, as not visited, and the round goes on to the next.
TEST(VisitRound, APlanThatFindsNoRoomIsHandedOnAsNotVisited) {
    RunSettings settings = SettingsFor({1, 2, 3, 4, 5}, 0);
    TwoAtATime slots;
    slots.noRoomFor = 3;
    VisitRound round(&slots);
    CollectUsers listener;
    EXPECT_EQ(1, RunRound(&round, settings.servers, PlanOf(settings, 0, 0), &listener, 1));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), listener.indexes);
    EXPECT_EQ(kResultNotVisited, listener.results[2]);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 5}),
              (std::vector<int>{listener.users[0], listener.users[1], listener.users[3], listener.users[4]}));
}

}  // namespace
