#include "visit/servers_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/console.h"
#include "text/ascii.h"
#include "text/bounded_text.h"
#include "text/shown_text.h"

namespace {

enum { kChunkSize = 4096 };

// One line at a time, in place: the entry's bytes, and whether a second
// word or a comment followed it.
struct LineState {
    char entry[kServerFieldSize];
    size_t length;
    int entryCut;    // longer than any entry can be
    int entryEnded;  // a blank followed the entry
    int secondWord;  // ... and then another word
    int inComment;
};

struct FileState {
    const char* shownName;
    unsigned long line;
    ServerListBuilder* servers;
    char* why;
    size_t whySize;
};

// The line is whole: its entry, if any, joins the list. 0 when it is refused.
int EndLine(LineState* line, FileState* file) {
    int ok = 1;
    if (line->length > 0) {
        char reason[kSettingReasonSize];
        char shown[kShownTextSize];
        ShowUserText(shown, sizeof shown, line->entry, line->length);
        // A comma, as -s separates entries, is a second entry here too.
        if (line->secondWord || memchr(line->entry, ',', line->length) != nullptr) {
            snprintf(file->why, file->whySize, "%s:%lu: more than one entry on the line", file->shownName, file->line);
            ok = 0;
        } else if (file->servers->Next() == nullptr) {
            char noRoom[kSettingReasonSize];
            SayNoRoom(*file->servers, noRoom, sizeof noRoom);
            snprintf(file->why, file->whySize, "%s:%lu: %s", file->shownName, file->line, noRoom);
            ok = 0;
        } else if (line->entryCut) {
            snprintf(file->why, file->whySize, "%s:%lu: \"%s\": longer than any entry (%d bytes)", file->shownName,
                     file->line, shown, kServerFieldSize - 1);
            ok = 0;
        } else if (!ReadServerEntry(line->entry, line->length, file->servers->Next(), reason, sizeof reason)) {
            snprintf(file->why, file->whySize, "%s:%lu: \"%s\": %s", file->shownName, file->line, shown, reason);
            ok = 0;
        } else {
            file->servers->Keep();
        }
    }
    memset(line, 0, sizeof *line);
    ++file->line;
    return ok;
}

// One byte of a line (not its LF).
void TakeByte(LineState* line, char c) {
    if (line->inComment) return;
    if (c == '#') {
        line->inComment = 1;
    } else if (IsBlankByte(c)) {
        line->entryEnded = line->length > 0;
    } else if (line->entryEnded) {
        line->secondWord = 1;
    } else if (line->length < sizeof line->entry - 1) {
        line->entry[line->length++] = c;
    } else {
        line->entryCut = 1;
    }
}

}  // namespace

int ReadServersFile(FILE* input, const char* name, ServerList* list, char* why, size_t whySize) {
    ServerListBuilder servers;  // a refused file leaves the list as it was
    static LineState line;
    static char chunk[kChunkSize];
    char shownName[kSettingErrorSize / 2];
    EscapeControlBytes(shownName, sizeof shownName, name);
    FileState file = {shownName, 1, &servers, why, whySize};
    memset(&line, 0, sizeof line);
    size_t total = 0;
    for (;;) {
        size_t got = fread(chunk, 1, sizeof chunk, input);
        if (got == 0) break;
        total += got;
        if (total > kServersFileMax) {
            snprintf(why, whySize, "%s: larger than %d MiB", shownName, kServersFileMiB);
            return 0;
        }
        // A byte-order mark that an editor put first is no part of the first entry.
        const char kByteOrderMark[] = "\xEF\xBB\xBF";
        size_t first = total == got && got >= 3 && memcmp(chunk, kByteOrderMark, 3) == 0 ? 3 : 0;
        for (size_t i = first; i < got; ++i) {
            if (chunk[i] == '\0') {
                snprintf(why, whySize, "%s:%lu: holds a NUL byte", shownName, file.line);
                return 0;
            }
            if (chunk[i] != '\n') {
                TakeByte(&line, chunk[i]);
            } else if (!EndLine(&line, &file)) {
                return 0;
            }
        }
    }
    if (ferror(input)) {
        snprintf(why, whySize, "%s: read error: %s", shownName, strerror(errno));
        return 0;
    }
    if (!EndLine(&line, &file)) return 0;  // a last line without its LF
    if (servers.Count() == 0) {
        snprintf(why, whySize, "%s: holds no server", shownName);
        return 0;
    }
    servers.HandTo(list);
    return 1;
}

int ReadServersFileAt(const char* path, ServerList* list, char* why, size_t whySize) {
    if (strcmp(path, "-") == 0) {
        if (ConsoleInputWasClosed()) {
            snprintf(why, whySize, "-: standard input is closed");
            return 0;
        }
        return ReadServersFile(stdin, path, list, why, whySize);
    }
    FILE* input = fopen(path, "rb");
    if (input == nullptr) {
        char shown[kSettingErrorSize / 2];
        EscapeControlBytes(shown, sizeof shown, path);
        snprintf(why, whySize, "%s: cannot open: %s", shown, strerror(errno));
        return 0;
    }
    int read = ReadServersFile(input, path, list, why, whySize);
    fclose(input);
    return read;
}
