// Where the client's log lines go: each call is one whole line, prefix and
// all, without its line end. Clients that share one log each write through one.
#ifndef CHAT_CHAT_LOG_OUTPUT_H
#define CHAT_CHAT_LOG_OUTPUT_H

class ChatLogOutput {
public:
    virtual void WriteLine(const char* line) = 0;

protected:
    ~ChatLogOutput() {}
};

#endif
