// The visit's client: ChatClient's behaviour and console text, with the
// operators it lists and the event lines it reads written down for the
// visit's record. With the whole list asked for, it reads on after an
// operator to the list's end, which it marks for the receive loop.
#ifndef VISIT_OPERATOR_CLIENT_H
#define VISIT_OPERATOR_CLIENT_H

#include "chat/chat_client.h"
#include "text/bounded_text.h"
#include "visit/endings.h"
#include "visit/record.h"

enum { kQuietTimeMinMs = 250 };  // the member list has no end marker: silence this long ends it

class OperatorClient : public ChatClient {
public:
    // Before each visit: where its operators and users go, and whether to
    // read the whole member list instead of stopping at its first operator.
    // Without it the client behaves as ChatClient and keeps nothing.
    void StartVisit(VisitRecord* into, int wholeList) {
        record = into;
        readWholeList = wholeList;
        seen = VisitSeen();
    }
    const VisitSeen& Seen() const { return seen; }

protected:
    void OnEventLine(const EventLine& event) override {
        seen.lastEventId = event.id;
        seen.lastEventUs = Times().lastReadUs;
        if (!readWholeList || record == nullptr) return;
        if (event.id == kEventUser || event.id == kEventChannelEntered) {
            if (seen.listEndUs == 0) SetQuietTime(QuietTimeMs());
            seen.listEndUs = seen.lastEventUs;
        } else if (record->users > 0) {
            StopReading();  // another line after the members: the list is whole
        }
    }
    int OnEvent1001(const char* userName, uint32_t flags, const char* text) override {
        char whole[kTextFieldSize];  // a name cut to its field, shown and kept without half a character
        CopyFieldWhole(whole, sizeof whole, userName, kTextFieldSize);
        int goOn = ChatClient::OnEvent1001(whole, flags, text);
        if (record == nullptr) return goOn;
        ++record->users;
        if (!goOn) KeepOperator(whole, flags);
        return readWholeList ? 1 : goOn;
    }

private:
    // Every operator is counted; the first kOperatorsMax are kept.
    void KeepOperator(const char* userName, uint32_t flags) {
        if (record->operatorCount >= kOperatorsMax) {
            record->operatorsCut = 1;
            ++record->operatorCount;
            return;
        }
        OperatorSeen& kept = record->operators[record->operatorCount++];
        CopyText(kept.user, sizeof kept.user, userName);
        kept.flags = flags;
    }
    // Twice the connect, so that a slow link's bursts do not cut the list.
    unsigned QuietTimeMs() const {
        uint64_t connectUs = Times().connectedUs - Times().connectStartUs;
        uint64_t twiceMs = (2 * connectUs + 999) / 1000;
        return twiceMs > kQuietTimeMinMs ? static_cast<unsigned>(twiceMs) : static_cast<unsigned>(kQuietTimeMinMs);
    }

    VisitRecord* record = nullptr;
    int readWholeList = 0;
    VisitSeen seen = VisitSeen();
};

#endif
