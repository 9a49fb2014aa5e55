// Receive-loop throughput, from the first byte to the operator report:
// ChatClient's loop beside a minimal reader that only waits, reads 2048
// bytes and finds each LF. Both read the same flood from a loopback server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "bench/flood_payload.h"
#include "bench/flood_server.h"
#include "chat/chat_client.h"
#include "chat/line_framer.h"

namespace {

const size_t kFloodBytes = size_t{50} * 1024 * 1024;
const int kWaitMs = 1000;  // the client's own wait before every read
const int kFirstByteWaitMs = 10000;
const int kReadSecondsMax = 30;  // a stalled flood ends the reading, never hangs it
const uint32_t kOperatorFlags = 0x02;
const uint32_t kOperatorFlagsAlso = 0x12;

FloodPayload* flood = nullptr;
FloodServer* server = nullptr;

using Clock = std::chrono::steady_clock;

// The scan's client with its socket handed in. The report itself is left
// out: printing it would mix into the benchmark's own output.
class FloodReadingClient : public ChatClient {
public:
    // The client closes what it adopts, so it reads a duplicate of fd:
    // fd itself stays the caller's.
    int ReadUntilOperator(int fd) {
        connection = fd;
        AdoptSocket(dup(fd));
        operatorSeen = 0;
        started = Clock::now();
        RunReceiveLoop();
        AdoptSocket(kInvalidSocket);
        return operatorSeen;
    }

protected:
    int OnEvent1001(const char* userName, uint32_t flags, const char* text) override {
        if (flags != kOperatorFlags && flags != kOperatorFlagsAlso)
            return ChatClient::OnEvent1001(userName, flags, text);
        operatorSeen = 1;
        return 0;
    }
    void OnIdle() override {
        Clock::time_point now = Clock::now();
        if (now - started > std::chrono::seconds(kReadSecondsMax)) shutdown(connection, SHUT_RDWR);
    }

private:
    int connection = -1;
    int operatorSeen = 0;
    Clock::time_point started;
};

// Returns the number of LFs seen: the whole flood when all went well.
size_t MinimalRead(int fd, size_t linesExpected) {
    char buffer[kReceiveBufferSize];
    size_t lines = 0;
    int idlePasses = 0;
    while (lines < linesExpected && idlePasses < kReadSecondsMax) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, kWaitMs) == 0) {
            ++idlePasses;
            continue;
        }
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        const char* end = buffer + got;
        for (const char* p = buffer;
             (p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
            ++lines;
        }
    }
    return lines;
}

// A connection to the flood server whose first byte has arrived, or -1.
int ConnectAndAwaitFirstByte() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server->Port());
    pollfd entry = {fd, POLLIN, 0};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        poll(&entry, 1, kFirstByteWaitMs) != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

template <typename ReadFlood>
void TimeFloods(benchmark::State& state, ReadFlood readFlood) {
    for (auto _ : state) {
        int fd = ConnectAndAwaitFirstByte();
        if (fd < 0) {
            state.SkipWithError("cannot connect to the flood server");
            break;
        }
        Clock::time_point start = Clock::now();
        int whole = readFlood(fd);
        Clock::time_point end = Clock::now();
        close(fd);
        if (!whole) {
            state.SkipWithError("the flood did not arrive whole");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(flood->bytes.size()));
}

void BM_ChatClientReceiveLoop(benchmark::State& state) {
    FloodReadingClient client;
    TimeFloods(state, [&client](int fd) { return client.ReadUntilOperator(fd); });
}

void BM_MinimalReader(benchmark::State& state) {
    TimeFloods(state, [](int fd) { return MinimalRead(fd, flood->lineCount) == flood->lineCount; });
}

BENCHMARK(BM_ChatClientReceiveLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalReader)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FloodPayload payload = MakeFloodPayload(kFloodBytes);
    FloodServer floodServer(payload.bytes);
    if (!floodServer.Start()) {
        fprintf(stderr, "bench_receive_loop: cannot listen on 127.0.0.1\n");
        return 1;
    }
    flood = &payload;
    server = &floodServer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    flood = nullptr;
    server = nullptr;
    floodServer.Stop();
    return 0;
}
