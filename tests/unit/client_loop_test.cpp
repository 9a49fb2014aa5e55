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

// kClients clients on one loop, which begins each joined client's receive
// loop and disconnects the rest, in the order they end.
class Visits : public ClientLoopListener {
public:
    std::vector<RecordingClient> clients = std::vector<RecordingClient>(kClients);
    std::vector<StringOutput> outputs = std::vector<StringOutput>(kClients);
    ClientLoop loop;
    int joined = 0;
    std::vector<ChatClient*> ended;

    // Begins every client's visit of the server, each ended by endByUs[i] where given.
    void BeginAll(uint16_t port, const uint64_t* endByUs = nullptr) {
        ASSERT_EQ(1, loop.Open(kClients, this));
        for (int i = 0; i < kClients; ++i) {
            clients[i].Configure("Guest", "Maple", "127.0.0.1", port);
            clients[i].SetChannel("lobby");
            clients[i].SetOutput(&outputs[i]);
            if (endByUs != nullptr) clients[i].SetEndBy(endByUs[i]);
            clients[i].BeginConnectAndJoin();
            ASSERT_EQ(1, loop.Add(&clients[i]));
        }
        EXPECT_EQ(0, loop.Add(clients.data())) << "no room beyond the capacity";
    }

    void RunAll() {
        uint64_t limitUs = MonotonicUs() + kRunLimitUs;
        while (loop.Count() > 0 && MonotonicUs() < limitUs) ASSERT_LE(0, loop.RunOnce(limitUs));
        ASSERT_EQ(0, loop.Count());
    }

    void Settled(ChatClient* client) override {
        if (client->Joined()) {
            ++joined;
            client->BeginReceiveLoop();
            loop.Add(client);
            return;
        }
        ended.push_back(client);
        client->Disconnect();
    }
};

TEST(ClientLoop, VisitsOnOneThreadSayWhatTheBlockingCallsSayAndOverlap) {
    ScriptedServer server("1001 USER op 12\r\n", kClients);
    Visits visits;
    visits.BeginAll(server.Port());
    visits.RunAll();
    EXPECT_EQ(kClients, visits.joined);

    uint64_t lastConnectedUs = 0;
    uint64_t firstJoinUs = UINT64_MAX;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("Connecting...\nConnected to 127.0.0.1\nop has ops according to 127.0.0.1\nDisconnecting...\n\n",
                  visits.outputs[i].text);
        EXPECT_EQ(kEndStopped, visits.clients[i].LastEnd());
        EXPECT_FALSE(visits.clients[i].HasSocket());
        lastConnectedUs = std::max(lastConnectedUs, visits.clients[i].Times().connectedUs);
        firstJoinUs = std::min(firstJoinUs, visits.clients[i].Times().joinSentUs);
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
    uint64_t endByUs[kClients];
    uint64_t startUs = MonotonicUs();
    for (int i = 0; i < kClients; ++i) endByUs[i] = startUs + 100000 + static_cast<uint64_t>(order[i]) * 25000;
    Visits visits;
    visits.BeginAll(server.Port(), endByUs);
    visits.RunAll();
    ASSERT_EQ(static_cast<size_t>(kClients), visits.ended.size());
    for (int rank = 0; rank < kClients; ++rank) {
        int i = static_cast<int>(std::find(order, order + kClients, rank) - order);
        EXPECT_EQ(&visits.clients[i], visits.ended[rank]) << "rank " << rank;
        EXPECT_EQ(kEndTimedOut, visits.clients[i].LastEnd());
    }
}

}  // namespace
