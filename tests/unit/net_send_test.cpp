// NetSendAll against a kernel that sends short: loopback never does, so the
// test program's own send takes one byte per call.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/net.h"
#include "tests/unit/one_byte_send.h"

TEST(NetSendAll, SendsEachByteOnceAndInOrderWhenEverySendIsShort) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string logon = "\x03\x04Guest\r\nMaple\r\n";
    EXPECT_NE(NetSendAll(pair[0], logon.data(), static_cast<int>(logon.size())), 0);
    EXPECT_EQ(oneByteSendCalls, static_cast<int>(logon.size())) << "the stand-in took each byte";
    close(pair[0]);
    std::string received;
    char chunk[64];
    for (ssize_t got; (got = read(pair[1], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(got));
    close(pair[1]);
    EXPECT_EQ(received, logon);
}
