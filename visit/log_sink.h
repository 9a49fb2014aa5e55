// The run's diagnostic log: one file, opened once for the whole run and
// shared by every visit, each line written whole in one call under one
// lock, so that lines of visits that run at once never mix.
#ifndef VISIT_LOG_SINK_H
#define VISIT_LOG_SINK_H

#include <stdio.h>

#include <mutex>

#include "chat/chat_log_output.h"
#include "chat/chat_protocol.h"

class LogSink {
public:
    // 1, or 0 with errno set when the file cannot be opened.
    int Open(const char* path);
    int IsOpen() const { return file != nullptr; }
    // After the first failed write the file is closed and stays so.
    void WriteLine(const char* line);
    void Close();
    // The error code of the first write or close that failed, or 0.
    int FirstError();

private:
    void NoteError(int error);

    std::mutex lock;
    FILE* file = nullptr;
    int firstError = 0;
};

// One visit's way into the sink: each of its lines with the visit's prefix.
class LogWriter : public ChatLogOutput {
public:
    // prefix: "" for none; copied.
    void Attach(LogSink* sink, const char* prefix);
    void WriteLine(const char* line) override;

private:
    LogSink* sink = nullptr;
    char prefix[kServerFieldSize + 3] = "";  // "[ENTRY] "
};

#endif
