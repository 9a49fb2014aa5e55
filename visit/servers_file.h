// A server list kept in a file: one entry a line, as --servers takes them.
#ifndef VISIT_SERVERS_FILE_H
#define VISIT_SERVERS_FILE_H

#include <stddef.h>
#include <stdio.h>

#include "visit/server_list.h"

// Bytes, set by the build: far more than a list of kServerCountMax entries needs.
enum { kServersFileMiB = OPSCAN_SERVERS_FILE_MIB, kServersFileMax = kServersFileMiB << 20 };

// Reads the list from `input` (named `name` in messages) into list.
// `#` starts a comment; blanks around an entry and blank lines are
// ignored. Returns 0 and says "NAME:LINE: reason" (or "NAME: reason") in
// `why` when a line holds a bad entry or more than one, when there are no
// entries or more than kServerCountMax, or when the file holds a NUL byte
// or more than kServersFileMax bytes; the list is then left as it was.
int ReadServersFile(FILE* input, const char* name, ServerList* list, char* why, size_t whySize);

// The same from the file at `path`, or from standard input when it is "-".
int ReadServersFileAt(const char* path, ServerList* list, char* why, size_t whySize);

#endif
