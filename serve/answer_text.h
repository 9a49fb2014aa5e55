// The text of an answer, composed in fixed buffers: the body, and a
// probe's log lines for debug=true.
#ifndef SERVE_ANSWER_TEXT_H
#define SERVE_ANSWER_TEXT_H

#include <stddef.h>
#include <string.h>

#include "chat/chat_log_output.h"
#include "text/output.h"

enum {
    kAnswerSize = 96 * 1024,    // a probe's metrics with 32 operators of long names, and its log
    kDebugLogSize = 24 * 1024,  // a visit's log lines; far more than a visit writes
};

// Keeps what fits of what is written; Cut() tells that something did not.
template <size_t Size>
class FixedText : public Output {
public:
    void Write(const char* bytes, size_t count) override {
        if (count > Size - length) {
            cut = 1;
            return;
        }
        memcpy(text + length, bytes, count);
        length += count;
    }
    const char* Text() const { return text; }
    size_t Length() const { return length; }
    int Cut() const { return cut; }
    void Clear() {
        length = 0;
        cut = 0;
    }

private:
    // cppcheck-suppress uninitMemberVarPrivate ; written before it is read, and never cleared whole
    char text[Size];
    size_t length = 0;
    int cut = 0;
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
