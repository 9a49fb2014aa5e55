// The pieces a loop of many visits stands on: the socket watch, a connect
// that does not block, and the descriptor limit raised as far as it goes.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/descriptor_limit.h"
#include "platform/net.h"
#include "platform/socket_watch.h"

namespace {

const uint64_t kShortUs = 30000;
const uint64_t kLongUs = 5000000;

uint64_t In(uint64_t us) { return MonotonicUs() + us; }

TEST(SocketWatch, ReportsEachWatchOnceWithItsTagAndNoMoreThanAsked) {
    SocketWatch watch;
    ASSERT_EQ(1, watch.Open());
    int pairs[3][2];
    for (auto& pair : pairs) ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    for (uint32_t i = 0; i < 3; ++i) ASSERT_NE(0, watch.Watch(pairs[i][0], kNetReadable, 10 + i));
    ReadySocket ready[3];
    EXPECT_EQ(0, watch.Wait(In(kShortUs), ready, 3)) << "nothing to read yet";

    ASSERT_EQ(1, write(pairs[1][1], "x", 1));
    ASSERT_EQ(1, watch.Wait(In(kLongUs), ready, 3));
    EXPECT_EQ(11u, ready[0].tag);
    EXPECT_EQ(kNetReadable, ready[0].events);
    EXPECT_EQ(0, watch.Wait(In(kShortUs), ready, 3)) << "found ready once, not watched again";
    ASSERT_NE(0, watch.Watch(pairs[1][0], kNetReadable | kNetWritable, 21));
    ASSERT_EQ(1, watch.Wait(In(kLongUs), ready, 3));
    EXPECT_EQ(21u, ready[0].tag) << "watched again, with a new tag";

    ASSERT_NE(0, watch.Watch(pairs[1][0], kNetReadable, 11));
    ASSERT_NE(0, watch.Forget(pairs[2][0]));
    for (auto& pair : pairs) ASSERT_EQ(1, write(pair[1], "y", 1));
    EXPECT_EQ(1, watch.Wait(In(kLongUs), ready, 1)) << "no more than the room given";
    EXPECT_EQ(1, watch.Wait(In(kLongUs), ready, 3)) << "the other one on the next wait";
    EXPECT_EQ(0, watch.Wait(In(kShortUs), ready, 3)) << "the one forgotten is not reported";
    for (auto& pair : pairs) {
        close(pair[0]);
        close(pair[1]);
    }
}

// A refused connect shows as a ready socket whose connect failed, with the reason.
TEST(SocketWatch, ARefusedConnectEndsAsReadyWithItsReason) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(listener);  // the port is known and nothing listens there
    ASSERT_TRUE(bound);

    SocketWatch watch;
    ASSERT_EQ(1, watch.Open());
    SocketHandle client = NetOpenTcpSocket(4);
    ASSERT_NE(kInvalidSocket, client);
    NetAddress to = {};
    to.family = 4;
    memcpy(to.bytes, &address.sin_addr, sizeof address.sin_addr);
    int started = NetConnectStart(client, to, ntohs(address.sin_port));
    if (started == kNetInProgress) {
        ASSERT_NE(0, watch.Watch(client, kNetWritable, 1));
        ReadySocket ready[1];
        ASSERT_EQ(1, watch.Wait(In(kLongUs), ready, 1));
        started = NetConnectResult(client);
    }
    EXPECT_EQ(0, started);
    EXPECT_EQ(static_cast<unsigned>(ECONNREFUSED), NetLastError());
    NetClose(client);
}

void RaiseUnderAHardLimitOf256() {
    rlimit capped = {64, 256};
    setrlimit(RLIMIT_NOFILE, &capped);
    int got = RaiseDescriptorLimit(100000);
    fprintf(stderr, "got %d", got);
    _exit(got == 256 ? 0 : 1);
}

TEST(DescriptorLimit, RaisesTheSoftLimitUpToTheHardOneAndNeverLowersIt) {
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    ASSERT_GE(saved.rlim_max, 256u) << "the test needs a hard limit of at least 256";
    rlimit low = {64, saved.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    EXPECT_EQ(200, RaiseDescriptorLimit(200));
    EXPECT_EQ(200, RaiseDescriptorLimit(100)) << "never lowered";
    rlimit now;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &now));
    EXPECT_EQ(200u, now.rlim_cur);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));

    // The hard limit cannot be raised again once lowered: a child lowers its own.
    EXPECT_EXIT(RaiseUnderAHardLimitOf256(), testing::ExitedWithCode(0), "got 256");
}

// The size of this process's descriptor table, as the kernel reports it.
int TableSize() {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    const char field[] = "FDSize:";
    long size = -1;
    while (size < 0 && fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, field, sizeof field - 1) == 0) size = strtol(line + sizeof field - 1, nullptr, 10);
    }
    fclose(status);
    return static_cast<int>(size);
}

// In a child, whose table and limits are its own: grown to what is asked,
// within the soft limit, and with no descriptor left open for it.
void ReserveAndReport(int asked, int softLimit) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(softLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
    int openBefore = DescriptorsOpen(softLimit);
    ReserveDescriptors(asked);
    int size = TableSize();
    int expected = asked < softLimit ? asked : softLimit;
    fprintf(stderr, "table %d, open %d then %d", size, openBefore, DescriptorsOpen(softLimit));
    _exit(size >= expected && DescriptorsOpen(softLimit) == openBefore ? 0 : 1);
}

TEST(DescriptorLimit, ReservingGrowsTheTableAtOnceWithinTheSoftLimit) {
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    ASSERT_GE(saved.rlim_max, 4096u) << "the test needs a hard limit of at least 4096";
    ASSERT_LT(TableSize(), 3000) << "the table is already that large";
    EXPECT_EXIT(ReserveAndReport(3000, 4096), testing::ExitedWithCode(0), "table");
    EXPECT_EXIT(ReserveAndReport(3000, 1500), testing::ExitedWithCode(0), "table");
}

}  // namespace
