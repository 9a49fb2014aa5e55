// How the receive loop ends: a clean close is kept apart from a reset, and
// the generic hooks a subclass has (every event line, a stop, a quiet time).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/recording_client.h"

namespace {

// A connected TCP pair on loopback: a reset needs TCP, a socket pair has none.
// Returns false when it could not be made.
bool LoopbackPair(int* client, int* server) {
    *client = -1;
    *server = -1;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool made = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (made) {
        *client = socket(AF_INET, SOCK_STREAM, 0);
        made = *client >= 0 && connect(*client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (made) *server = accept(listener, nullptr, nullptr);
    close(listener);
    return made && *server >= 0;
}

// Stops after a 1002 line, and goes quiet-aware from its first line on.
class HookedClient : public RecordingClient {
public:
    unsigned askedQuietMs = 0;
    std::vector<int32_t> seen;

protected:
    void OnEventLine(const EventLine& event) override {
        seen.push_back(event.id);
        if (askedQuietMs != 0) SetQuietTime(askedQuietMs);
        if (event.id == kEvent1002) StopReading();
    }
};

enum ServerEnd { kClose, kReset, kStayOpen };

struct EndCase {
    const char* what;
    const char* sent;
    ServerEnd then;
    unsigned quietMs;
    ChatEnd end;
    size_t handled;  // handler calls
};

const EndCase kEnds[] = {
    {"a clean close", "1001 USER a 0\r\n", kClose, 0, kEndClosed, 1},
    {"a reset is not a close", "1001 USER a 0\r\n", kReset, 0, kEndLost, 1},
    {"a reset before any line", "", kReset, 0, kEndLost, 0},
    {"a stop asked for ends after the line", "1001 USER a 0\r\n1002 USER b 0\r\n1003 USER c 0\r\n", kStayOpen, 0,
     kEndStopped, 2},
    {"the quiet time ends an open connection", "1007 CHANNEL \"x\"\r\n1001 USER a 0\r\n", kStayOpen, 60, kEndQuiet, 2},
    {"a close comes before the quiet time", "1001 USER a 0\r\n", kClose, 5000, kEndClosed, 1},
};

TEST(ChatClientReceiveLoop, EndsAsTheServerOrTheSubclassEndsIt) {
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.what);
        HookedClient client;
        client.askedQuietMs = c.quietMs;
        int ours = -1;
        int theirs = -1;
        ASSERT_TRUE(LoopbackPair(&ours, &theirs));
        client.AdoptSocket(ours);
        std::string sent = c.sent;
        if (!sent.empty()) ASSERT_EQ(static_cast<ssize_t>(sent.size()), send(theirs, sent.data(), sent.size(), 0));
        if (c.then == kReset) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the lines arrive first
            linger abort = {1, 0};
            setsockopt(theirs, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        if (c.then != kStayOpen) close(theirs);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, client.RunReceiveLoop());
        EXPECT_EQ(c.end, client.LastEnd());
        EXPECT_EQ(c.handled, client.calls.size());
        EXPECT_EQ(c.handled, client.seen.size());  // every routed line was seen first
        if (!sent.empty()) EXPECT_NE(0u, client.Times().lastReadUs);
        client.Disconnect();
        testing::internal::GetCapturedStdout();
        if (c.then == kStayOpen) close(theirs);
    }
}

}  // namespace
