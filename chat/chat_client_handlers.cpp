// The handlers' defaults: the operator report, the channel messages, and
// the two names the server tells the client.
#include "chat/chat_client.h"
#include "text/bounded_text.h"

namespace {
const uint32_t kOperatorFlags = 0x02;
const uint32_t kOperatorFlagsAlso = 0x12;
}  // namespace

// RunReceiveLoop calls this after each wait that does not end the loop, also when lines were just
// handled, so an override may run far more often than once a second.
void ChatClient::OnIdle() {}
// Runs before RouteEvent looks at the id, so an override also sees events that have no handler.
void ChatClient::OnEventLine(const EventLine&) {}

// Exactly these two values mean operator: 0x06 or 0x03 is no operator.
int ChatClient::OnEvent1001(const char* userName, uint32_t flags, const char*) {
    if (flags != kOperatorFlags && flags != kOperatorFlagsAlso) return 1;
    char shown[kTextFieldSize * 4];
    // The server chose this name, so its control bytes are escaped before it is printed. The
    // buffer has 4 bytes for each of the field's 128, 512 in all.
    EscapeControlBytes(shown, sizeof shown, userName);
    Print("%s has ops according to %s\n", shown, serverName);
    // This 0 passes through RouteEvent to ReceiveLines, which sets kEndStopped.
    return 0;
}

int ChatClient::OnEvent1002(const char*, uint32_t, const char*) { return 1; }
int ChatClient::OnEvent1003(const char*, uint32_t, const char*) { return 1; }
int ChatClient::OnEvent1004(const char*, uint32_t, const char*) { return 1; }
int ChatClient::OnEvent1005(const char*, uint32_t, const char*) { return 1; }
int ChatClient::OnEvent1006(const char*, uint32_t, const char*) { return 1; }

int ChatClient::OnEvent1007(const char*, uint32_t, const char* text) {
    // An event's text can hold 255 characters but this field only 127, hence the size passed
    // along.
    CopyText(currentChannel, sizeof currentChannel, text);
    return 1;
}

int ChatClient::OnEvent1009(const char*, uint32_t, const char*) { return 1; }
int ChatClient::OnEvent1010(const char*, uint32_t, const char*) { return 1; }

int ChatClient::OnEvent1013(const char*, uint32_t, const char*) {
    Print("Channel is full\n");
    // LastEnd() gives kEndStopped here as it does for an operator; the printed message tells them
    // apart.
    return 0;
}

int ChatClient::OnEvent1014(const char*, uint32_t, const char*) {
    Print("Channel does not exist\n");
    return 0;
}

int ChatClient::OnCannotJoin(const char*, uint32_t, const char*) {
    Print("Can't join channel\n");
    return 0;
}

int ChatClient::OnEvent1018(const char*, uint32_t, const char*) { return 1; }

int ChatClient::OnEvent1019(const char*, uint32_t, const char*) {
    Print("Error\n");
    return 0;
}

int ChatClient::OnEvent1023(const char*, uint32_t, const char*) { return 1; }

int ChatClient::OnEvent2010(const char* userName, uint32_t, const char*) {
    // accountName keeps the configured name.
    CopyText(currentName, sizeof currentName, userName);
    return 1;
}
