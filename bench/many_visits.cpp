// Many visits at once from one thread of our own client, against a chat
// network of as many addresses: what a scan of that size could take here,
// whatever runs the visits. Usage:
//   bench_many_visits FIRST_ADDRESS COUNT [PORT]
// visits COUNT consecutive addresses (channel lobby, Guest/Maple, a 10 s
// timeout) all at once, then prints one "name value" line per figure.
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "chat/client_loop.h"
#include "platform/clock.h"
#include "platform/descriptor_limit.h"

namespace {

const int kCountMax = 60000;
const unsigned kTimeoutMs = 10000;
const uint64_t kRunLimitUs = 60000000;
const int kDescriptorsBeside = 16;
// Visits are begun this many at a time, with the steps that are due between:
// begun all before any is stepped, the first logons wait for the last connects.
const int kBeginBatch = 64;
enum { kAddressSize = 16 };

class Discard : public Output {
public:
    void Write(const char*, size_t) override {}
};

class OperatorClient : public ChatClient {
public:
    int sawOperator = 0;

protected:
    int OnEvent1001(const char* userName, uint32_t flags, const char* text) override {
        int goOn = ChatClient::OnEvent1001(userName, flags, text);
        sawOperator |= !goOn;
        return goOn;
    }
};

// Counts how the visits ended, and when the last operator line came.
class Tally : public ClientLoopListener {
public:
    ClientLoop loop;
    int operators = 0;
    int others = 0;
    uint64_t lastAnswerUs = 0;
    uint64_t firstJoinUs = UINT64_MAX;
    uint64_t lastJoinUs = 0;
    uint64_t slowestAnswerUs = 0;  // from a join to its answer

    void Settled(ChatClient* client) override {
        if (client->Joined()) {
            client->BeginReceiveLoop();
            loop.Add(client);
            return;
        }
        const ChatTimes& times = client->Times();
        if (static_cast<OperatorClient*>(client)->sawOperator) {
            ++operators;
            if (times.lastReadUs > lastAnswerUs) lastAnswerUs = times.lastReadUs;
            if (times.joinSentUs < firstJoinUs) firstJoinUs = times.joinSentUs;
            if (times.joinSentUs > lastJoinUs) lastJoinUs = times.joinSentUs;
            if (times.lastReadUs - times.joinSentUs > slowestAnswerUs)
                slowestAnswerUs = times.lastReadUs - times.joinSentUs;
        } else {
            ++others;
        }
        client->Disconnect();
    }
};

int Fail(const char* why) {
    fprintf(stderr, "bench_many_visits: %s\n", why);
    return 1;
}

// A whole decimal number within low..high, or low - 1.
long ReadNumber(const char* text, long low, long high) {
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    return end != text && *end == '\0' && number >= low && number <= high ? number : low - 1;
}

double Ms(uint64_t fromUs, uint64_t toUs) { return static_cast<double>(toUs > fromUs ? toUs - fromUs : 0) / 1000.0; }

// Begins every visit, a batch at a time, with the steps that are due between.
void BeginAll(OperatorClient* clients, int count, in_addr first, uint16_t port, Output* quiet, ClientLoop* loop) {
    for (int i = 0; i < count; ++i) {
        in_addr address;
        address.s_addr = htonl(ntohl(first.s_addr) + static_cast<uint32_t>(i));
        char text[kAddressSize];
        inet_ntop(AF_INET, &address, text, sizeof text);
        clients[i].Configure("Guest", "Maple", text, port);
        clients[i].SetChannel("lobby");
        clients[i].SetTimeout(kTimeoutMs);
        clients[i].SetOutput(quiet);
        clients[i].BeginConnectAndJoin();
        loop->Add(&clients[i]);
        if (i % kBeginBatch == kBeginBatch - 1) loop->RunOnce(MonotonicUs());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return Fail("usage: bench_many_visits FIRST_ADDRESS COUNT [PORT]");
    in_addr first;
    int count = static_cast<int>(ReadNumber(argv[2], 1, kCountMax));
    int port = argc == 4 ? static_cast<int>(ReadNumber(argv[3], 1, 65535)) : kDefaultPort;
    if (inet_pton(AF_INET, argv[1], &first) != 1 || count < 1 || port < 1) {
        return Fail("an address, a count of 1 to 60000 and a port of 1 to 65535, please");
    }
    if (RaiseDescriptorLimit(count + kDescriptorsBeside) < count + kDescriptorsBeside) {
        return Fail("the descriptor limit is too low for that many at once");
    }
    Tally tally;
    if (!tally.loop.Open(count, &tally)) return Fail("no room for the clients");
    OperatorClient* clients = new (std::nothrow) OperatorClient[count];
    if (clients == nullptr) return Fail("no room for the clients");
    Discard quiet;
    uint64_t startUs = MonotonicUs();
    BeginAll(clients, count, first, static_cast<uint16_t>(port), &quiet, &tally.loop);
    uint64_t startedUs = MonotonicUs();
    while (tally.loop.Count() > 0 && MonotonicUs() < startUs + kRunLimitUs) {
        if (tally.loop.RunOnce(startUs + kRunLimitUs) < 0) break;
    }
    uint64_t endUs = MonotonicUs();
    printf("visits %d\noperators %d\nothers %d\n", count, tally.operators, tally.others);
    printf("begun_ms %.1f\n", Ms(startUs, startedUs));
    if (tally.operators > 0) {
        printf("first_join_ms %.1f\nlast_join_ms %.1f\n", Ms(startUs, tally.firstJoinUs),
               Ms(startUs, tally.lastJoinUs));
        printf("slowest_answer_ms %.1f\n", Ms(0, tally.slowestAnswerUs));
    }
    printf("last_answer_ms %.1f\n", Ms(startUs, tally.lastAnswerUs));
    printf("all_ended_ms %.1f\n", Ms(startUs, endUs));
    printf("client_bytes %zu\n", sizeof(OperatorClient));
    delete[] clients;
    return tally.loop.Count() == 0 ? 0 : Fail("some visits never ended");
}
