// NetSendAll against a kernel that takes one byte per send, as a full
// socket buffer can: loopback never sends short, so this program's own
// send stands in for the C library's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/net.h"

namespace {

int sendCalls = 0;

}  // namespace

extern "C" ssize_t send(int fd, const void* data, size_t length, int flags) {
    ++sendCalls;
    return sendto(fd, data, length > 0 ? 1 : 0, flags, nullptr, 0);
}

TEST(NetSendAll, SendsEachByteOnceAndInOrderWhenEverySendIsShort) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string logon = "\x03\x04Guest\r\nMaple\r\n";
    EXPECT_NE(NetSendAll(pair[0], logon.data(), static_cast<int>(logon.size())), 0);
    EXPECT_EQ(sendCalls, static_cast<int>(logon.size())) << "the stand-in took each byte";
    close(pair[0]);
    std::string received;
    char chunk[64];
    for (ssize_t got; (got = read(pair[1], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(got));
    close(pair[1]);
    EXPECT_EQ(received, logon);
}
