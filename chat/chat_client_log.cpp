// The client's optional log file: appended bytes, one CR LF line per entry,
// each on its way to the file as soon as it is written.
#include <errno.h>
#include <stdarg.h>

#include <string.h>

#include "chat/chat_client.h"
#include "platform/first_error.h"
#include "platform/log_file.h"
#include "text/bounded_text.h"

// Returns 0 with errno set when the file cannot be opened, or when a log is
// open already.
int ChatClient::OpenLog(const char* path) {
    if (logFile != nullptr) {
        errno = EBUSY;
        return 0;
    }
    logFile = LogFileOpen(path);
    return logFile != nullptr;
}

void ChatClient::CloseLog() {
    if (logFile == nullptr) return;
    FILE* file = logFile;
    logFile = nullptr;
    if (!LogFileClose(file)) KeepFirstError(&logWriteError, errno);
}

// Returns 0 when no log is open and no log output given (nothing is
// formatted), else 1, whether or
// not the write went through. Lines longer than the buffer are cut. After a
// failed write the log is closed and stays so: LogWriteError() tells why.
int ChatClient::WriteLog(const char* format, ...) {
    if (logFile == nullptr && logOutput == nullptr) return 0;
    char line[kLogBufferSize];
    size_t at = 0;
    if (logPrefix != nullptr) {
        CopyText(line, sizeof line, logPrefix);
        at = strlen(line);
    }
    va_list values;
    va_start(values, format);
    vsnprintf(line + at, sizeof line - at, format, values);
    va_end(values);
    if (logOutput != nullptr) {
        logOutput->WriteLine(line);
        return 1;
    }
    if (!LogFileWrite(logFile, line)) {
        KeepFirstError(&logWriteError, errno);
        FILE* file = logFile;
        logFile = nullptr;
        LogFileClose(file);  // its own failure would only repeat the first
    }
    return 1;
}
