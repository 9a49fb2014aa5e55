// The client in this process against hostile chatnet servers: what only the
// process itself can see (its descriptors, its signal handlers, its idle calls).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "chat/chat_client.h"
#include "cli/run_settings.h"
#include "report/json_line.h"
#include "report/standard_output.h"
#include "tests/hostile/chatnet_process.h"
#include "visit/visit.h"

namespace {

const uint16_t kPort = 6112;

// Nine servers, each failing a visit its own way.
const char kNineFailures[] = R"(
server %1 down
server %2 close
server %3 reset
server %4
  logon
  reset
server %5
  logon
  join
  send "1001 member cut 0002"
  pause 200
  reset
server %6
  channel lobby full
server %7
  channel lobby restricted
server %8
  channel lobby error
server %9
  logon
  join
  send "1002 member a 0010\r\n1001 member half 00"
  close
)";

// The operator line comes late and slowly: signals have time to arrive.
const char kPatientOperator[] = R"(
server %1
  logon
  join
  pause 1500
  trickle 5 "1001 member patient 0002\r\n"
  hold
)";

// Three seconds of silence after the join.
const char kSilentThenOperator[] = R"(
server %1
  logon
  join
  pause 3000
  send "1001 member late 0002\r\n"
  hold
)";

// Records the operator reports and the idle calls.
class WatchedClient : public OperatorClient {
public:
    std::vector<std::string> operators;
    int idleCount = 0;

protected:
    void OnIdle() override { ++idleCount; }
    int OnEvent1001(const char* userName, uint32_t flags, const char* text) override {
        int goOn = OperatorClient::OnEvent1001(userName, flags, text);
        if (!goOn) operators.push_back(userName);
        return goOn;
    }
};

// One visit, as the scan makes it.
void Visit(WatchedClient* client, const std::string& address) {
    RunSettings settings;
    SetDefaultSettings(&settings);
    char why[kSettingErrorSize];
    ASSERT_TRUE(ReadServerList(address.c_str(), &settings.servers, why, sizeof why)) << why;
    VisitPlan plan = RoundPlan(settings, nullptr);
    plan.entry = &settings.servers.entries[0];
    plan.channel = "lobby";
    VisitRecord outcome;
    LogWriter noLog;
    VisitServer(plan, client, &noLog, &outcome);
}

int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int count = 0;
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
    return count;
}

TEST(HostileServers, NineFailedVisitsLeaveNoDescriptorOpen) {
    ChatnetProcess network;
    ASSERT_TRUE(network.Start(kNineFailures, kPort));
    WatchedClient client;
    int before = OpenDescriptors();
    for (int server = 1; server <= 9; ++server) Visit(&client, network.Address(server));
    EXPECT_EQ(before, OpenDescriptors());
    EXPECT_TRUE(client.operators.empty());
}

// A logon that cannot go out (the start-up check refuses such settings; a
// send can fail all the same) is tried ten times and reported as such.
TEST(HostileServers, ALogonThatCannotBeSentIsReportedAsLogonFailed) {
    ChatnetProcess network;
    ASSERT_TRUE(network.Start("server %1\n", kPort));
    RunSettings settings;
    SetDefaultSettings(&settings);
    char why[kSettingErrorSize];
    ASSERT_TRUE(ReadServerList(network.Address(1).c_str(), &settings.servers, why, sizeof why)) << why;
    memset(settings.logon.account, 'a', sizeof settings.logon.account - 1);  // one logon line cannot hold both
    memset(settings.logon.password, 'p', sizeof settings.logon.password - 1);
    OperatorClient client;
    VisitPlan plan = RoundPlan(settings, nullptr);
    plan.entry = &settings.servers.entries[0];
    plan.channel = "lobby";
    VisitRecord outcome;
    LogWriter noLog;
    VisitServer(plan, &client, &noLog, &outcome);
    EXPECT_EQ(kResultLogonFailed, outcome.result);
    char line[kJsonLineSize];
    FormatJsonLine(line, sizeof line, settings.servers.entries[0], "lobby", outcome, nullptr);
    const std::string expected = "{\"server\":\"" + network.Address(1) + "\",\"address\":\"" + network.Address(1) +
                                 "\",\"port\":6112,\"channel\":\"lobby\",\"result\":\"logon_failed\",\"elapsed_ms\":";
    EXPECT_EQ(expected, std::string(line).substr(0, expected.size()));
}

volatile sig_atomic_t alarms = 0;
volatile sig_atomic_t winches = 0;

// Every other alarm also raises SIGWINCH, so both interrupt the loop's calls.
void OnAlarm(int) {
    if (++alarms % 2 == 0) raise(SIGWINCH);
}
void OnWinch(int) { ++winches; }

// SIGALRM every 7 ms while it lives, and SIGWINCH with every other one, both
// without SA_RESTART: every blocking call in the meantime fails with EINTR.
class SignalStorm {
public:
    SignalStorm() {
        alarms = 0;
        winches = 0;
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        action.sa_handler = OnAlarm;
        sigaction(SIGALRM, &action, &oldAlarm);
        action.sa_handler = OnWinch;
        sigaction(SIGWINCH, &action, &oldWinch);
        itimerval every = {{0, 7000}, {0, 7000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~SignalStorm() {
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &oldAlarm, nullptr);
        sigaction(SIGWINCH, &oldWinch, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

private:
    struct sigaction oldAlarm = {};
    struct sigaction oldWinch = {};
};

TEST(HostileServers, SignalsNeitherShortenTheJoinPauseNorEndOrBreakTheVisit) {
    ChatnetProcess network;
    ASSERT_TRUE(network.Start(kPatientOperator, kPort));
    WatchedClient client;
    client.Configure("Guest", "Maple", network.Address(1).c_str(), kPort);
    client.SetChannel("lobby");
    SignalStorm storm;
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.ConnectAndJoin());
    // The pause between logon and join is the call's only wait.
    auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GE(tookMs.count(), kJoinPauseMs);
    client.RunReceiveLoop();
    client.Disconnect();

    EXPECT_EQ(std::vector<std::string>{"patient"}, client.operators);
    EXPECT_GT(alarms, 10);
    EXPECT_GT(winches, 5);
}

TEST(HostileServers, ASilentServerKeepsTheVisitOpenIdlingAboutOnceASecond) {
    for (bool signals : {false, true}) {
        SCOPED_TRACE(signals ? "signals every 7 ms" : "no signals");
        ChatnetProcess network;
        ASSERT_TRUE(network.Start(kSilentThenOperator, kPort));
        WatchedClient client;
        std::optional<SignalStorm> storm;
        if (signals) storm.emplace();
        Visit(&client, network.Address(1));
        storm.reset();
        EXPECT_EQ(std::vector<std::string>{"late"}, client.operators);
        // About three; the bounds only catch a loop that never times out or never waits.
        EXPECT_GE(client.idleCount, 1);
        EXPECT_LE(client.idleCount, 12);
    }
}

}  // namespace
