// ChatClient against real sockets: routing and stops, framing through the
// receive loop, logon and join, the log file, and the handlers' defaults.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat_client.h"
#include "chat/line_framer.h"
#include "scripted_server.h"
#include "tests/support/log_lines.h"
#include "tests/support/recording_client.h"

namespace {

// Handlers that always ask to go on, but for 1002, which asks to stop.
class ContraryClient : public RecordingClient {
protected:
    // These overrides replace the recording ones and do not call them, so the five events leave no
    // entry in calls. Tests with this client can see only the other handlers.
    int OnEvent1002(const char*, uint32_t, const char*) override { return 0; }
    int OnEvent1013(const char*, uint32_t, const char*) override { return 1; }
    int OnEvent1014(const char*, uint32_t, const char*) override { return 1; }
    int OnCannotJoin(const char*, uint32_t, const char*) override { return 1; }
    int OnEvent1019(const char*, uint32_t, const char*) override { return 1; }
};

// Plays `stream` to the client's receive loop from the other end of a
// socket pair, in `cuts` writes, then closes. Returns what the loop printed.
std::string PlayToReceiveLoop(RecordingClient* client, const std::string& stream, int cuts = 1) {
    // ends[0] goes to the client and is given up by Disconnect; ends[1] belongs to the writer
    // thread, which closes it.
    int ends[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    client->AdoptSocket(ends[0]);
    // The writing needs its own thread because send can block once the socket's buffer is full,
    // and nobody would be reading yet.
    std::thread writer([&] {
        // Adding one rounds the step up, so there are never more than `cuts` writes and the step
        // is never zero. With 20 bytes and 7 cuts the step is 3: six writes of 3 bytes and one of
        // 2.
        size_t step = stream.size() / static_cast<size_t>(cuts) + 1;
        for (size_t at = 0; at < stream.size(); at += step) {
            // MSG_NOSIGNAL makes a send to a closed peer return an error; otherwise SIGPIPE would
            // end the whole test process.
            if (send(ends[1], stream.data() + at, std::min(step, stream.size() - at), MSG_NOSIGNAL) < 0) break;
            // The pause gives the loop time to read each piece by itself, so that lines really
            // arrive in parts.
            if (cuts > 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // End of stream is what ends the loop when no line stops it; with the socket left open
        // such a test would hang.
        close(ends[1]);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, client->RunReceiveLoop());
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    // The thread holds the locals by reference, so it has to finish before this function returns.
    writer.join();
    client->Disconnect();
    return printed;
}

// One line from the server and what must follow from it. `stops` means that a line sent right
// after it is no longer handled.
struct RouteCase {
    const char* line;
    const char* handler;  // nullptr: no handler runs
    bool stops;
    const char* printed;
};

// The 1001 rows differ only in the last field: 0012 and 2 stop the loop and print, while 0006, 3
// and 10 let it go on silently. Ids without a handler, such as 1008 or 2011, also stop the loop,
// but print nothing.
const RouteCase kRoutes[] = {
    {"1001 USER alice 0012", "OnEvent1001", true, "alice has ops according to chat.test\n"},
    {"1001 USER bob 2", "OnEvent1001", true, "bob has ops according to chat.test\n"},
    {"1001 USER carol 0006", "OnEvent1001", false, ""},  // bit 0x02 set, but not an operator value
    {"1001 USER dave 3", "OnEvent1001", false, ""},
    {"1001 USER erin 10", "OnEvent1001", false, ""},
    {"1002 USER x 0", "OnEvent1002", false, ""},
    {"1003 USER x 0", "OnEvent1003", false, ""},
    {"1004 USER x 0", "OnEvent1004", false, ""},
    {"1005 USER x 0 \"hi\"", "OnEvent1005", false, ""},
    {"1006 USER x 0", "OnEvent1006", false, ""},
    {"1007 CHANNEL \"Lobby\"", "OnEvent1007", false, ""},
    {"1009 USER x 0", "OnEvent1009", false, ""},
    {"1010 USER x 0", "OnEvent1010", false, ""},
    {"1013 CHANNEL \"Lobby\"", "OnEvent1013", true, "Channel is full\n"},
    {"1014 CHANNEL \"Lobby\"", "OnEvent1014", true, "Channel does not exist\n"},
    {"1015 CHANNEL \"Lobby\"", "OnCannotJoin", true, "Can't join channel\n"},
    {"1018 INFO \"hello\"", "OnEvent1018", false, ""},
    {"1019 ERROR \"bad\"", "OnEvent1019", true, "Error\n"},
    {"1023 USER x 0", "OnEvent1023", false, ""},
    {"2010 NAME Guest#2", "OnEvent2010", false, ""},
    {"1008 USER x 0", nullptr, true, ""},
    {"1011 USER x 0", nullptr, true, ""},
    {"1000 USER x 0", nullptr, true, ""},
    {"1024 USER x 0", nullptr, true, ""},
    {"2011 USER x 0", nullptr, true, ""},
};

TEST(ChatClientRouting, EachIdReachesItsHandlerAndStopsWhereItShould) {
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.line);
        RecordingClient client;
        client.Configure("Guest", "pw", "chat.test", kDefaultPort);
        // The second line is a probe: it is recorded only if the first did not stop the loop. For
        // alice's 0012 the expected list is OnEvent1001 alone; for carol's 0006 it is OnEvent1001,
        // then OnEvent1023. The row that tests 1023 itself expects the name twice.
        std::string printed = PlayToReceiveLoop(&client, std::string(c.line) + "\r\n1023 USER after 0\r\n");
        std::vector<std::string> expected;
        if (c.handler != nullptr) expected.push_back(c.handler);
        if (!c.stops) expected.push_back("OnEvent1023");
        EXPECT_EQ(expected, client.Handlers());
        EXPECT_EQ(c.printed, printed);
    }
}

TEST(ChatClientRouting, OnlyTheOperatorHandlerDecidesTheStop) {
    const char* const lines[] = {"1013 \"x\"", "1014 \"x\"", "1015 \"x\"", "1019 \"x\""};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ContraryClient client;
        PlayToReceiveLoop(&client, std::string(line) + "\n1023 USER after 0\n");
        // The list is empty because the overrides record nothing and the probe was not reached,
        // although they returned 1.
        EXPECT_EQ(std::vector<std::string>(), client.Handlers());  // stopped before 1023
    }
    ContraryClient client;
    PlayToReceiveLoop(&client, "1002 USER x 0\n1023 USER after 0\n");
    // The override for 1002 returned 0, yet the probe ran: its return value does not stop the
    // loop.
    EXPECT_EQ(std::vector<std::string>{"OnEvent1023"}, client.Handlers());
}

TEST(ChatClientDefaults, NamesFromTheServerAreKeptAndShownSafely) {
    RecordingClient client;
    client.Configure("Guest", "pw", "chat.test", kDefaultPort);
    EXPECT_STREQ("Guest", client.CurrentName());
    // Longer than the client's channel field, which keeps the first 127 characters.
    std::string longChannel(300, 'c');
    std::string printed = PlayToReceiveLoop(
        &client, "2010 NAME Guest#7 0\n1007 CHANNEL \"" + longChannel + "\"\n1001 USER ev\x1b[2Jil 12\n");
    // These are read after the helper has disconnected, so the names the server gave outlast the
    // connection.
    EXPECT_STREQ("Guest#7", client.CurrentName());
    EXPECT_EQ(std::string(127, 'c'), client.CurrentChannel());
    EXPECT_EQ("ev\\x1b[2Jil has ops according to chat.test\n", printed);

    // Configure cuts long text and leaves the channel alone.
    client.SetChannel("lobby");
    client.Configure(std::string(200, 'a').c_str(), "pw", "x", kDefaultPort);
    EXPECT_EQ(std::string(127, 'a'), client.AccountName());
    EXPECT_STREQ("lobby", client.ChannelToJoin());
}

TEST(ChatClientFraming, OnlyDigitLinesAreDispatchedWholeAndInOrder) {
    RecordingClient client;
    // The NUL is added as a char, and the 1001 line is built with its length of 20, because a
    // plain literal would end at its first NUL. That line's 12 comes after the NUL and does not
    // count as an operator value: the loop goes on to 1003.
    std::string stream = std::string(
                             " 1002 lead blank\nx1002 letter\n\x80"
                             "1002 high\n") +
                         '\0' + "1002 nul first\n\n\r\n1002 a b 0\n1007 \"open\r\n" +
                         std::string("1001 USER al\0ice 12\n", 20) + "1003 USER x 0\n";
    // The stream is 117 bytes, so seven cuts give steps of 17. The first write is exactly the
    // first line; the second ends inside the third line, which the framing has to put together
    // again.
    PlayToReceiveLoop(&client, stream, 7);
    EXPECT_EQ((std::vector<std::string>{"OnEvent1002", "OnEvent1007", "OnEvent1001", "OnEvent1003"}),
              client.Handlers());
    EXPECT_STREQ("open\r", client.CurrentChannel());  // CR before the LF stays
}

TEST(ChatClientFraming, OverLongLinesAreDroppedAndReadingGoesOn) {
    RecordingClient client;
    LogLines log;
    client.SetLogOutput(&log);
    // The text up to and including the quote is 15 bytes, and 15 + (size - 16) gives size - 1, or
    // 2047 going by the log message below. This is the longest line that still gets through.
    std::string fits = "1002 USER x 0 \"" + std::string(kReceiveBufferSize - 16, 'f');
    ASSERT_EQ(static_cast<size_t>(kReceiveBufferSize - 1), fits.size());
    // If any of the 6000-letter line reached the handler as an operator line, its 12 would stop
    // the loop and 1003 would be missing. It arrives in several pieces but is logged once.
    PlayToReceiveLoop(&client, fits + "\n1001 USER " + std::string(6000, 'z') + " 12\n1003 USER x 0\n", 3);
    EXPECT_EQ((std::vector<std::string>{"OnEvent1002", "OnEvent1003"}), client.Handlers());
    EXPECT_EQ("Dropped a line longer than 2047 bytes\r\nrecv() returned 0, error code 0\r\n", log.text);
}

TEST(ChatClientReceiveLoop, IdlesWhileTheServerIsSilent) {
    RecordingClient client;
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    client.AdoptSocket(ends[0]);
    // The silence is long enough for at least one idle call before the line arrives. This end
    // stays open until the loop has returned, so it is the operator line that ends it and not the
    // end of the stream.
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        send(ends[1], "1001 USER late 2\n", 17, MSG_NOSIGNAL);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, client.RunReceiveLoop());
    std::string printed = testing::internal::GetCapturedStdout();
    server.join();
    close(ends[1]);
    client.Disconnect();
    EXPECT_GE(client.idleCount, 1);  // the stop ends the pass that read the line before its idle call
    EXPECT_EQ(std::vector<std::string>{"OnEvent1001"}, client.Handlers());

    RecordingClient unconnected;
    // Without a socket the loop returns at once, before its first idle call.
    EXPECT_EQ(0, unconnected.RunReceiveLoop());
    EXPECT_EQ(0, unconnected.idleCount);
}

TEST(ChatClientConnection, LogsOnPausesAndJoins) {
    ScriptedServer server("1001 USER op 12\r\n");
    RecordingClient client;
    client.Configure("Guest", "Maple", "127.0.0.1", server.Port());
    client.SetChannel("lobby");
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, client.ConnectAndJoin());
    client.RunReceiveLoop();
    client.Disconnect();
    EXPECT_EQ("Connecting...\nConnected to 127.0.0.1\nop has ops according to 127.0.0.1\nDisconnecting...\n\n",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(client.HasSocket());

    std::vector<std::vector<ReceivedChunk>> received = server.Received();
    ASSERT_EQ(1u, received.size());
    ASSERT_EQ(2u, received[0].size());  // the join comes after a pause, in a send of its own
    // The name and password travel together in one send, each ended by CR LF. The literal needs no
    // split after \x04 because G is not a hex digit.
    EXPECT_EQ("\x03\x04Guest\r\nMaple\r\n", received[0][0].bytes);
    EXPECT_EQ("/join lobby\r\n", received[0][1].bytes);
    // Only a lower bound is checked, since a busy machine can stretch the gap.
    EXPECT_GE(received[0][1].at - received[0][0].at, std::chrono::milliseconds(900));
}

TEST(ChatClientConnection, RefusedConnectIsReportedAndLeavesNoSocket) {
    RecordingClient client;
    client.Configure("Guest", "Maple", "127.0.0.1", UnusedLoopbackPort());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, client.ConnectAndJoin());
    EXPECT_EQ("Connecting...\nConnection failed\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(client.HasSocket());
}

TEST(ChatClientConnection, ALogonTooLongToSendIsRetriedTenTimesNeverSentCut) {
    ScriptedServer server("", 10);
    RecordingClient client;
    LogLines log;
    client.SetLogOutput(&log);
    // The 6 are the two leading bytes and two CR LF pairs, 260 bytes in all. The SendLine test
    // below shows that 255 is the most that goes out.
    std::string longText(127, 'p');  // 127 + 127 + 6 bytes do not fit in one message
    client.Configure(longText.c_str(), longText.c_str(), "127.0.0.1", server.Port());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, client.ConnectAndJoin());
    std::string printed = testing::internal::GetCapturedStdout();

    // No "Disconnecting..." appears between the tries, so a failed logon gives up its socket
    // without the message Disconnect prints.
    std::string attempt = "Connecting...\nConnected to 127.0.0.1\nLogon failed\n";
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += attempt;
    EXPECT_EQ(expected, printed);
    // The log notes the attempt once for all ten tries, while the console says "Connecting..." for
    // each.
    std::string expectedLog = "Attempting to connect...\r\n";
    for (int i = 0; i < 10; ++i) expectedLog += "Logon() failed.\r\n";
    EXPECT_EQ(expectedLog + "Unable to log on after 10 tries - giving up.\r\n", log.text);
    std::vector<std::vector<ReceivedChunk>> received = server.Received();
    EXPECT_EQ(10u, received.size());
    // Every connection was made but carried no bytes: the length is refused before anything is
    // sent, so a server never sees half a logon.
    for (const auto& connection : received) EXPECT_TRUE(connection.empty());
    EXPECT_FALSE(client.HasSocket());
}

TEST(ChatClientConnection, DisconnectWithNothingConnectedStillSaysSo) {
    RecordingClient client;
    testing::internal::CaptureStdout();
    client.Disconnect();
    client.Disconnect();
    EXPECT_EQ("Disconnecting...\n\nDisconnecting...\n\n", testing::internal::GetCapturedStdout());
}

TEST(ChatClientSendLine, RefusesALineTooLongToSendWhole) {
    RecordingClient client;
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    client.AdoptSocket(ends[0]);
    // 254 letters and CR LF are 256 bytes, one too many. The next call, with 255, is the longest
    // line accepted.
    EXPECT_EQ(0, client.SendLine("%s\r\n", std::string(254, 'x').c_str()));
    EXPECT_EQ(1, client.SendLine("%s\r\n", std::string(253, 'y').c_str()));
    // The NUL comes first, so the formatted text counts as empty.
    EXPECT_EQ(1, client.SendLine("%c%s", 0, "after a NUL"));  // sends nothing, still succeeds
    client.Disconnect();
    char buffer[512];
    // The buffer has room for more than the 255 bytes expected, so anything sent by the refused
    // line or the one with the NUL would show up in the comparison.
    ssize_t got = recv(ends[1], buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(253, 'y') + "\r\n", std::string(buffer, static_cast<size_t>(got)));
    close(ends[1]);
}

TEST(ChatClientLog, WritesWholeLinesCutToTheBufferOnlyWhileGivenAnOutput) {
    RecordingClient client;
    EXPECT_EQ(0, client.WriteLog("dropped %d", 1));
    LogLines log;
    client.SetLogOutput(&log);
    EXPECT_EQ(1, client.WriteLog("line %d", 2));
    // A cut line still counts as written. 1023 letters are kept, and the CR LF comes on top
    // because LogLines adds it.
    EXPECT_EQ(1, client.WriteLog("%s", std::string(2000, 'L').c_str()));
    client.SetLogOutput(nullptr);
    EXPECT_EQ(0, client.WriteLog("after"));
    EXPECT_EQ("line 2\r\n" + std::string(1023, 'L') + "\r\n", log.text);
}

}  // namespace
