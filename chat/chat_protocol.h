// The chat line protocol: the two messages the client sends, and the
// reading of one event line from the server.
#ifndef CHAT_CHAT_PROTOCOL_H
#define CHAT_CHAT_PROTOCOL_H

#include <stdint.h>

#include "text/ascii.h"  // IsAsciiDigit: only lines that begin with a digit are event lines

enum {
    kDefaultPort = 6112,
    kTextFieldSize = 128,    // every name field: at most 127 characters
    kServerFieldSize = 260,  // a host name of 253 bytes, a colon and a port
    kEventTextSize = 256,    // the quoted text of an event line
    kSendBufferSize = 256,   // one outgoing message with its NUL
};

// Logon: bytes 3 and 4, then account name and password, each ended by CR LF.
#define CHAT_LOGON_FORMAT "%c%c%s\r\n%s\r\n"
// What account and password may hold between them: the logon line's two
// lead bytes and two CR LF take the rest of the sending buffer, with its NUL.
const unsigned kLogonTextMax = kSendBufferSize - 1 - 6;
const int kLogonLead1 = 3;
const int kLogonLead2 = 4;
#define CHAT_JOIN_FORMAT "/join %s\r\n"

struct EventLine {
    int32_t id;
    char userName[kTextFieldSize];
    uint32_t flags;
    char text[kEventTextSize];
};

// Reads one event line (NUL-terminated, its LF removed). Never fails: any
// line gives a record, possibly with empty fields. Tokens longer than a
// field are cut and their rest skipped; numbers wrap modulo 2^32.
void ParseEventLine(const char* line, EventLine* event);

// The event ids the client routes. Those the client gives no meaning to
// keep their number in the name. Each is handled by ChatClient's
// OnEvent<id> (the handler names are the client's interface and keep the
// number), except 1015, whose handler is OnCannotJoin; the column on the
// right names the handler where the enum's name does not show it.
enum ChatEventId {
    kEventUser = 1001,  // OnEvent1001: a user in the channel, with its flags
    kEvent1002 = 1002,
    kEvent1003 = 1003,
    kEvent1004 = 1004,
    kEvent1005 = 1005,
    kEvent1006 = 1006,
    kEventChannelEntered = 1007,  // OnEvent1007
    kEvent1009 = 1009,
    kEvent1010 = 1010,
    kEventChannelFull = 1013,        // OnEvent1013
    kEventNoSuchChannel = 1014,      // OnEvent1014
    kEventChannelRestricted = 1015,  // OnCannotJoin
    kEvent1018 = 1018,
    kEventError = 1019,  // OnEvent1019: an error or a notice, such as a refused logon
    kEvent1023 = 1023,
    kEventOwnName = 2010,  // OnEvent2010: the name the server gave this client
};

// Nonzero when the id's lines carry only a quoted text.
int IsTextOnlyEvent(int32_t id);

#endif
