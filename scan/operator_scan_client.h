// The scan's client: ChatClient's behaviour, with two handlers that always
// go on reading whatever the base class decides.
#ifndef SCAN_OPERATOR_SCAN_CLIENT_H
#define SCAN_OPERATOR_SCAN_CLIENT_H

#include "chat/chat_client.h"

class OperatorScanClient : public ChatClient {
protected:
    int OnEvent1002(const char* userName, uint32_t flags, const char* text) override {
        ChatClient::OnEvent1002(userName, flags, text);
        return 1;
    }
    int OnEvent1007(const char* userName, uint32_t flags, const char* text) override {
        ChatClient::OnEvent1007(userName, flags, text);
        return 1;
    }
};

#endif
