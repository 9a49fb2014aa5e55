// Where a visit's steps are told as they happen, for its transcript: each
// step in words, and each event line as the server sent it. The client
// formats nothing for a trace it was not given.
#ifndef CHAT_CHAT_TRACE_H
#define CHAT_CHAT_TRACE_H

class ChatTrace {
public:
    // One step, without its line end: "connected", "logon sent (38 bytes)".
    virtual void Step(const char* text) = 0;
    // An event line as received, without its line end.
    virtual void Received(const char* line) = 0;

protected:
    ~ChatTrace() {}
};

#endif
