// The text of an answer, composed in fixed buffers: the body, and a
// probe's log lines for debug=true.
#ifndef SERVE_ANSWER_TEXT_H
#define SERVE_ANSWER_TEXT_H

#include <string.h>

#include "chat/chat_log_output.h"
#include "text/fixed_text.h"

enum {
    kAnswerSize = 96 * 1024,    // a probe's metrics with 32 operators of long names, and its log
    kDebugLogSize = 24 * 1024,  // a visit's log lines; far more than a visit writes
};

// A visit's log lines, each with its line end, as -l writes them.
class DebugLog : public ChatLogOutput {
public:
    void WriteLine(const char* line) override {
        lines.Write(line, strlen(line));
        lines.Write("\n", 1);
    }
    FixedText<kDebugLogSize> lines;
};

#endif
