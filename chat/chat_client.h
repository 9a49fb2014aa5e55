// One client connection to a chat server: settings, connection, logon and
// join, the receive loop, routing of event lines to overridable handlers,
// and an optional log file. Results: nonzero is success or continue.
#ifndef CHAT_CHAT_CLIENT_H
#define CHAT_CHAT_CLIENT_H

#include <stdint.h>
#include <stdio.h>

#include "chat/chat_protocol.h"
#include "platform/net.h"

#if defined(__GNUC__)
#define CHAT_PRINTF_LIKE(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))
#else
#define CHAT_PRINTF_LIKE(formatIndex, firstValue)
#endif

enum {
    kDefaultPort = 6112,
    kLogBufferSize = 1024,
    kLogonAttempts = 10,
    kJoinPauseMs = 1000,
    kIdleWaitMs = 1000,
};

class ChatClient {
public:
    ChatClient();
    ~ChatClient();  // closes the log, not the socket

    void Configure(const char* name, const char* password, const char* serverAddress, uint16_t port);
    void SetChannel(const char* channel);
    int OpenLog(const char* path);
    int ConnectAndJoin();
    int RunReceiveLoop();
    void Disconnect();
    void CloseLog();

protected:
    virtual void OnIdle();
    virtual int OnEvent1001(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1002(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1009(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1003(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1005(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1006(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1007(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1004(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1010(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1023(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1013(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1014(const char* userName, uint32_t flags, const char* text);
    virtual int OnCannotJoin(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1018(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1019(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent2010(const char* userName, uint32_t flags, const char* text);

    int Connect();
    int SendLine(const char* format, ...) CHAT_PRINTF_LIKE(2, 3);
    int SendLogon();
    int WriteLog(const char* format, ...) CHAT_PRINTF_LIKE(2, 3);
    int DispatchEventLine(const char* line);

    FILE* logFile;
    SocketHandle socketHandle;
    char accountName[kTextFieldSize];
    char currentName[kTextFieldSize];
    char password[kTextFieldSize];
    char serverAddress[kTextFieldSize];
    char channelToJoin[kTextFieldSize];
    char currentChannel[kTextFieldSize];
    uint16_t port;

private:
    void CloseSocket();
    int RouteEvent(const EventLine& event);

    ChatClient(const ChatClient&);
    ChatClient& operator=(const ChatClient&);
};

// Nonzero when the address holds only digits and dots (or nothing): such
// text is converted as it stands, anything else is looked up by name.
int IsNumericAddress(const char* address);

#endif
