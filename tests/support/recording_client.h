// A ChatClient for tests, fuzzers and benchmarks: writes down every handler
// call in order (with what the handler was given), counts idle calls, then
// does what the default does. It also opens the protected parts tests drive.
#ifndef TESTS_SUPPORT_RECORDING_CLIENT_H
#define TESTS_SUPPORT_RECORDING_CLIENT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "chat/chat_client.h"

struct HandlerCall {
    std::string handler;
    std::string userName;
    uint32_t flags;
    std::string text;

    bool operator==(const HandlerCall& other) const {
        return handler == other.handler && userName == other.userName && flags == other.flags && text == other.text;
    }
    bool operator!=(const HandlerCall& other) const { return !(*this == other); }
};

#define RECORD(handler)                                                            \
    int handler(const char* userName, uint32_t flags, const char* text) override { \
        calls.push_back(HandlerCall{#handler, userName, flags, text});             \
        return ChatClient::handler(userName, flags, text);                         \
    }

class RecordingClient : public ChatClient {
public:
    std::vector<HandlerCall> calls;
    int idleCount = 0;

    // The handlers' names, in the order they ran.
    std::vector<std::string> Handlers() const {
        std::vector<std::string> names;
        for (const HandlerCall& call : calls) names.push_back(call.handler);
        return names;
    }

    const char* CurrentName() const { return currentName; }
    const char* CurrentChannel() const { return currentChannel; }
    const char* ChannelToJoin() const { return channelToJoin; }
    const char* AccountName() const { return accountName; }
    bool HasSocket() const { return socketHandle != kInvalidSocket; }
    using ChatClient::AdoptSocket;
    using ChatClient::DispatchEventLine;
    using ChatClient::SendLine;
    using ChatClient::WriteLog;

protected:
    void OnIdle() override { ++idleCount; }
    RECORD(OnEvent1001)
    RECORD(OnEvent1002)
    RECORD(OnEvent1003)
    RECORD(OnEvent1004)
    RECORD(OnEvent1005)
    RECORD(OnEvent1006)
    RECORD(OnEvent1007)
    RECORD(OnEvent1009)
    RECORD(OnEvent1010)
    RECORD(OnEvent1013)
    RECORD(OnEvent1014)
    RECORD(OnCannotJoin)
    RECORD(OnEvent1018)
    RECORD(OnEvent1019)
    RECORD(OnEvent1023)
    RECORD(OnEvent2010)
};

#undef RECORD

#endif
