// Settings, connection, logon and join.
#include "chat/chat_client.h"

#include <stdarg.h>
#include <string.h>

#include "chat/bounded_text.h"
#include "platform/pause.h"

ChatClient::ChatClient() : logFile(nullptr), socketHandle(kInvalidSocket), port(kDefaultPort) {
    accountName[0] = '\0';
    currentName[0] = '\0';
    password[0] = '\0';
    serverAddress[0] = '\0';
    channelToJoin[0] = '\0';
    currentChannel[0] = '\0';
}

ChatClient::~ChatClient() { CloseLog(); }

void ChatClient::Configure(const char* name, const char* newPassword, const char* newServerAddress, uint16_t newPort) {
    CopyText(accountName, sizeof accountName, name);
    CopyText(currentName, sizeof currentName, name);
    CopyText(password, sizeof password, newPassword);
    CopyText(serverAddress, sizeof serverAddress, newServerAddress);
    port = newPort;
}

void ChatClient::SetChannel(const char* channel) { CopyText(channelToJoin, sizeof channelToJoin, channel); }

int IsNumericAddress(const char* address) {
    while (IsAsciiDigit(*address) || *address == '.') ++address;
    return *address == '\0';
}

void ChatClient::CloseSocket() {
    if (socketHandle == kInvalidSocket) return;
    NetClose(socketHandle);
    socketHandle = kInvalidSocket;
}

// Returns 1 once connected to serverAddress; 0 when the name cannot be
// resolved or the connection fails, with no socket left open.
int ChatClient::Connect() {
    printf("Connecting...\n");
    CloseSocket();
    uint32_t address;
    if (IsNumericAddress(serverAddress)) {
        address = NetParseAddress(serverAddress);
    } else if (!NetResolveHost(serverAddress, &address)) {
        return 0;
    }
    socketHandle = NetOpenTcpSocket();
    if (socketHandle == kInvalidSocket) return 0;
    if (!NetConnect(socketHandle, address, port)) {
        CloseSocket();
        return 0;
    }
    printf("Connected to %s\n", serverAddress);
    return 1;
}

// Sends one formatted line in a single send. A line that does not fit the
// sending buffer is not sent at all: a cut logon or join would be wrong.
int ChatClient::SendLine(const char* format, ...) {
    char line[kSendBufferSize];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length < 0 || length >= static_cast<int>(sizeof line)) return 0;
    // A %c of 0 ends the line there, as the server would read it.
    return NetSend(socketHandle, line, static_cast<int>(strlen(line))) >= 0;
}

int ChatClient::SendLogon() { return SendLine(CHAT_LOGON_FORMAT, kLogonLead1, kLogonLead2, accountName, password); }

int ChatClient::ConnectAndJoin() {
    WriteLog("Attempting to connect...");
    for (int attempt = 0; attempt < kLogonAttempts; ++attempt) {
        if (!Connect()) {
            printf("Connection failed\n");
            return 0;
        }
        if (SendLogon()) {
            PauseMs(kJoinPauseMs);
            SendLine(CHAT_JOIN_FORMAT, channelToJoin);
            return 1;
        }
        printf("Logon failed\n");
        WriteLog("Logon() failed.");
        CloseSocket();
    }
    WriteLog("Unable to log on after %d tries - giving up.", kLogonAttempts);
    return 0;
}

void ChatClient::Disconnect() {
    printf("Disconnecting...\n\n");
    CloseSocket();
}
