// The client's optional log file: appended bytes, one CR LF line per entry.
#include <stdarg.h>

#include "chat/chat_client.h"

int ChatClient::OpenLog(const char* path) {
    if (logFile != nullptr) return 0;
    logFile = fopen(path, "ab");
    return logFile != nullptr;
}

void ChatClient::CloseLog() {
    if (logFile == nullptr) return;
    fclose(logFile);
    logFile = nullptr;
}

// Returns 0 when no log is open (nothing is formatted), else 1, whether or
// not the write went through. Lines longer than the buffer are cut.
int ChatClient::WriteLog(const char* format, ...) {
    if (logFile == nullptr) return 0;
    char line[kLogBufferSize];
    va_list values;
    va_start(values, format);
    vsnprintf(line, sizeof line, format, values);
    va_end(values);
    fprintf(logFile, "%s\r\n", line);
    return 1;
}
