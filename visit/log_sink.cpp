#include "visit/log_sink.h"

#include <errno.h>

#include "chat/chat_client.h"
#include "platform/first_error.h"
#include "platform/log_file.h"
#include "text/bounded_text.h"

#include <string.h>

int LogSink::Open(const char* path) {
    std::lock_guard<std::mutex> hold(lock);
    file = LogFileOpen(path);
    return file != nullptr;
}

// Callers already hold the lock; std::mutex is not recursive, so taking it here would deadlock.
void LogSink::NoteError(int error) { KeepFirstError(&firstError, error); }

void LogSink::WriteLine(const char* line) {
    std::lock_guard<std::mutex> hold(lock);
    if (file == nullptr) return;
    if (!LogFileWrite(file, line)) {
        // errno is read first because the close below may overwrite it.
        NoteError(errno);
        LogFileClose(file);  // its own failure would only repeat the first
        file = nullptr;
    }
}

void LogSink::Close() {
    std::lock_guard<std::mutex> hold(lock);
    if (file == nullptr) return;
    if (!LogFileClose(file)) NoteError(errno);
    file = nullptr;
}

int LogSink::FirstError() {
    std::lock_guard<std::mutex> hold(lock);
    return firstError;
}

void LogWriter::Attach(LogSink* newSink, const char* newPrefix) {
    sink = newSink;
    CopyText(prefix, sizeof prefix, newPrefix);
}

void LogWriter::WriteLine(const char* line) {
    if (sink == nullptr) return;
    if (prefix[0] == '\0') {
        sink->WriteLine(line);
        return;
    }
    char prefixed[kLogBufferSize];  // cut where the client would cut a line of its own
    size_t at = strlen(prefix);
    memcpy(prefixed, prefix, at);
    CopyText(prefixed + at, sizeof prefixed - at, line);
    sink->WriteLine(prefixed);
}
