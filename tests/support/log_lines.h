// A client's log kept in memory, one CR LF line per entry as the log file has them.
#ifndef TESTS_SUPPORT_LOG_LINES_H
#define TESTS_SUPPORT_LOG_LINES_H

#include <string>

#include "chat/chat_log_output.h"

class LogLines : public ChatLogOutput {
public:
    void WriteLine(const char* line) override { text += std::string(line) + "\r\n"; }
    std::string text;
};

#endif
