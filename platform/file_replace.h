// Replacing a file whole, so that a program reading it sees either the old
// file or the new one and never part of either: the new bytes go to a
// temporary file of a name nobody can guess in the same folder, created
// exclusively and never through a link, are flushed to the disk, and the
// temporary file is then renamed over PATH.
//
// On POSIX a PATH that is a symbolic link has the file it points to
// replaced, in that file's folder, and the link stays; a PATH that exists
// and is neither a regular file nor a folder (a device, a FIFO) is written
// in place, without a replace; a replaced file keeps its permission bits,
// and its owner and group where the process may set them.
#ifndef PLATFORM_FILE_REPLACE_H
#define PLATFORM_FILE_REPLACE_H

#include <stddef.h>
#include <stdint.h>

enum { kReplacePathSize = 4096 + 32 };  // a path the system takes, and the temporary file's own name

struct FileReplace {
    intptr_t handle;  // -1 while no file is open
    int direct;       // PATH itself is written: nothing to rename or remove
    int tempFailed;   // the last Begin failed at making the temporary file
    char path[kReplacePathSize];
    char tempPath[kReplacePathSize];
};

// Opens the temporary file (or PATH itself, see above) for writing.
// Returns 1, or 0 with errno set; then nothing is left behind, and
// tempFailed says whether the temporary file was the part that failed.
int FileReplaceBegin(FileReplace* replace, const char* path);

// Writes all `length` bytes. Returns 1, or 0 with errno set.
int FileReplaceWrite(FileReplace* replace, const char* bytes, size_t length);

// Flushes the temporary file to the disk, closes it and renames it over
// PATH. Returns 1, or 0 with errno set; then PATH is as it was and the
// temporary file is removed.
int FileReplaceCommit(FileReplace* replace);

// Renames the temporary file over PATH as Commit does, but keeps it open:
// from then on PATH itself is written, as a device is, so that a file read
// as a stream holds each write at once; Commit then only closes it and
// Discard leaves it. Returns 1, or 0 with errno set; then the temporary
// file is removed and PATH is as it was, or (on Windows, which closes the
// file to rename it) is replaced but could not be opened again.
int FileReplacePublish(FileReplace* replace);

// Closes and removes the temporary file, leaving PATH as it was.
void FileReplaceDiscard(FileReplace* replace);

// Writes into temp the name `prefix` followed by `tag` in the folder of
// path (the part up to its last '/' or '\'). Returns 1, or 0 when it does
// not fit in size.
int ReplaceTempPath(char* temp, size_t size, const char* path, const char* prefix, const char* tag);

// 1 when both paths name one existing file (the same device and file
// number, through any links), else 0.
int SameExistingFile(const char* a, const char* b);

#endif
