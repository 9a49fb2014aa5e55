// The temporary file's name beside the file it replaces: short, so that a
// long name of that file never makes the temporary name too long.
#include <stdio.h>

#include "platform/file_replace.h"

int ReplaceTempPath(char* temp, size_t size, const char* path, const char* prefix, const char* tag) {
    size_t folder = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\') folder = i + 1;
    }
    int length = snprintf(temp, size, "%.*s%s%s", static_cast<int>(folder), path, prefix, tag);
    return length >= 0 && static_cast<size_t>(length) < size;
}
