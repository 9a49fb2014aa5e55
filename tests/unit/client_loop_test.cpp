// Many clients' visits stepped on one thread: each says the same as the
// blocking calls would, and their pauses overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/client_loop.h"
#include "platform/clock.h"
#include "scripted_server.h"
#include "tests/support/recording_client.h"
#include "tests/support/string_output.h"

namespace {

const int kClients = 12;
const uint64_t kRunLimitUs = 20000000;

// Begins each joined client's receive loop; disconnects the rest, in the order they end.
class Visits : public ClientLoopListener {
public:
    ClientLoop* loop = nullptr;
    int joined = 0;
    std::vector<ChatClient*> ended;

    void Settled(ChatClient* client) override {
        if (client->Joined()) {
            ++joined;
            client->BeginReceiveLoop();
            loop->Add(client);
            return;
        }
        ended.push_back(client);
        client->Disconnect();
    }

    void RunAll() {
        uint64_t limitUs = MonotonicUs() + kRunLimitUs;
        while (loop->Count() > 0 && MonotonicUs() < limitUs) ASSERT_LE(0, loop->RunOnce(limitUs));
        ASSERT_EQ(0, loop->Count());
    }
};

TEST(ClientLoop, VisitsOnOneThreadSayWhatTheBlockingCallsSayAndOverlap) {
    ScriptedServer server("1001 USER op 12\r\n", kClients);
    std::vector<RecordingClient> clients(kClients);
    std::vector<StringOutput> outputs(kClients);
    ClientLoop loop;
    Visits visits;
    visits.loop = &loop;
    ASSERT_EQ(1, loop.Open(kClients, &visits));
    for (int i = 0; i < kClients; ++i) {
        clients[i].Configure("Guest", "Maple", "127.0.0.1", server.Port());
        clients[i].SetChannel("lobby");
        clients[i].SetOutput(&outputs[i]);
        clients[i].BeginConnectAndJoin();
        ASSERT_EQ(1, loop.Add(&clients[i]));
    }
    EXPECT_EQ(0, loop.Add(&clients[0])) << "no room beyond the capacity";
    visits.RunAll();
    EXPECT_EQ(kClients, visits.joined);

    uint64_t lastConnectedUs = 0;
    uint64_t firstJoinUs = UINT64_MAX;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("Connecting...\nConnected to 127.0.0.1\nop has ops according to 127.0.0.1\nDisconnecting...\n\n",
                  outputs[i].text);
        EXPECT_EQ(kEndStopped, clients[i].LastEnd());
        EXPECT_FALSE(clients[i].HasSocket());
        lastConnectedUs = std::max(lastConnectedUs, clients[i].Times().connectedUs);
        firstJoinUs = std::min(firstJoinUs, clients[i].Times().joinSentUs);
    }
    EXPECT_LT(lastConnectedUs, firstJoinUs) << "every client was connected and pausing before any joined";
    for (const auto& connection : server.Received()) {
        std::string all;
        for (const ReceivedChunk& chunk : connection) all += chunk.bytes;
        EXPECT_EQ("\x03\x04Guest\r\nMaple\r\n/join lobby\r\n", all);
    }
}

// A server that never answers: each visit is cut at its own end time, so
// the clients end in the order of those times, whatever the order they came in.
TEST(ClientLoop, EachClientIsSteppedAtItsOwnTimeEarliestFirst) {
    ScriptedServer server("", 0);  // it listens, and never accepts
    const int order[kClients] = {7, 2, 11, 0, 5, 9, 1, 10, 4, 8, 3, 6};
    std::vector<RecordingClient> clients(kClients);
    std::vector<StringOutput> outputs(kClients);
    ClientLoop loop;
    Visits visits;
    visits.loop = &loop;
    ASSERT_EQ(1, loop.Open(kClients, &visits));
    uint64_t startUs = MonotonicUs();
    for (int i = 0; i < kClients; ++i) {
        clients[i].Configure("Guest", "Maple", "127.0.0.1", server.Port());
        clients[i].SetOutput(&outputs[i]);
        clients[i].SetEndBy(startUs + 100000 + static_cast<uint64_t>(order[i]) * 25000);
        clients[i].BeginConnectAndJoin();
        ASSERT_EQ(1, loop.Add(&clients[i]));
    }
    visits.RunAll();
    ASSERT_EQ(static_cast<size_t>(kClients), visits.ended.size());
    for (int rank = 0; rank < kClients; ++rank) {
        int i = static_cast<int>(std::find(order, order + kClients, rank) - order);
        EXPECT_EQ(&clients[i], visits.ended[rank]) << "rank " << rank;
        EXPECT_EQ(kEndTimedOut, clients[i].LastEnd());
    }
}

}  // namespace
