// Replacing a file whole, so that a program reading it sees either the old
// file or the new one and never part of either: the new bytes go to
// PATH.PID.tmp in the same folder, are flushed to the disk, and the
// temporary file is then renamed over PATH.
#ifndef PLATFORM_FILE_REPLACE_H
#define PLATFORM_FILE_REPLACE_H

#include <stddef.h>
#include <stdint.h>

enum { kReplacePathSize = 4096 + 32 };  // a path the system takes, and ".PID.tmp"

struct FileReplace {
    intptr_t handle;  // -1 while no temporary file is open
    char path[kReplacePathSize];
    char tempPath[kReplacePathSize];
};

// Creates (or empties) PATH.PID.tmp for writing. Returns 1, or 0 with errno
// set; then nothing is left behind.
int FileReplaceBegin(FileReplace* replace, const char* path);

// Writes all `length` bytes to the temporary file. Returns 1, or 0 with errno set.
int FileReplaceWrite(FileReplace* replace, const char* bytes, size_t length);

// Flushes the temporary file to the disk, closes it and renames it over
// PATH. Returns 1, or 0 with errno set; then PATH is as it was and the
// temporary file is removed.
int FileReplaceCommit(FileReplace* replace);

// Closes and removes the temporary file, leaving PATH as it was.
void FileReplaceDiscard(FileReplace* replace);

#endif
