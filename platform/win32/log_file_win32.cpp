// The log file on Windows: no FIFOs to wait on and no SIGPIPE, so the C
// runtime's own calls suffice.
#include "platform/log_file.h"

FILE* LogFileOpen(const char* path) { return fopen(path, "ab"); }

int LogFileWrite(FILE* file, const char* line) {
    return fputs(line, file) >= 0 && fputs("\r\n", file) >= 0 && fflush(file) == 0;
}

int LogFileClose(FILE* file) { return fclose(file) == 0; }
