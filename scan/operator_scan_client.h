// The scan's client: ChatClient's behaviour and console text, with two
// handlers that always go on reading whatever the base class decides, and
// the outcome of the visit written down as the handlers see it.
#ifndef SCAN_OPERATOR_SCAN_CLIENT_H
#define SCAN_OPERATOR_SCAN_CLIENT_H

#include "chat/bounded_text.h"
#include "chat/chat_client.h"
#include "scan/visit_record.h"

class OperatorScanClient : public ChatClient {
public:
    // What the handlers saw since the last call: kResultNone if none ended the visit.
    VisitResult TakeReport(char* user, size_t userSize, uint32_t* flags) {
        VisitResult seen = reported;
        reported = kResultNone;
        CopyText(user, userSize, reportedUser);
        *flags = reportedFlags;
        return seen;
    }

protected:
    int OnEvent1001(const char* userName, uint32_t flags, const char* text) override {
        char whole[kTextFieldSize];  // a name cut to its field, shown and kept without half a character
        CopyFieldWhole(whole, sizeof whole, userName, kTextFieldSize);
        int goOn = ChatClient::OnEvent1001(whole, flags, text);
        if (!goOn) {
            Report(kResultOperator);
            CopyText(reportedUser, sizeof reportedUser, whole);
            reportedFlags = flags;
        }
        return goOn;
    }
    int OnEvent1002(const char* userName, uint32_t flags, const char* text) override {
        ChatClient::OnEvent1002(userName, flags, text);
        return 1;
    }
    int OnEvent1007(const char* userName, uint32_t flags, const char* text) override {
        ChatClient::OnEvent1007(userName, flags, text);
        return 1;
    }
    int OnEvent1013(const char* userName, uint32_t flags, const char* text) override {
        Report(kResultChannelFull);
        return ChatClient::OnEvent1013(userName, flags, text);
    }
    int OnEvent1014(const char* userName, uint32_t flags, const char* text) override {
        Report(kResultChannelMissing);
        return ChatClient::OnEvent1014(userName, flags, text);
    }
    int OnCannotJoin(const char* userName, uint32_t flags, const char* text) override {
        Report(kResultChannelRestricted);
        return ChatClient::OnCannotJoin(userName, flags, text);
    }
    int OnEvent1019(const char* userName, uint32_t flags, const char* text) override {
        Report(kResultError);
        return ChatClient::OnEvent1019(userName, flags, text);
    }

private:
    void Report(VisitResult result) {
        reported = result;
        reportedUser[0] = '\0';
        reportedFlags = 0;
    }

    VisitResult reported = kResultNone;
    char reportedUser[kTextFieldSize] = "";
    uint32_t reportedFlags = 0;
};

#endif
