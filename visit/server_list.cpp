#include "visit/server_list.h"

#include <stdio.h>
#include <string.h>

#include "text/ascii.h"
#include "text/shown_text.h"

namespace {

int IsSeparator(char c) { return c == ',' || IsBlankByte(c); }

}  // namespace

int ReadServerList(const char* text, ServerList* list, char* why, size_t whySize) {
    if (text == nullptr || text[0] == '\0') return 1;
    // Read into a list of our own, so a refused list leaves the old one whole.
    static ServerEntry servers[kServerCountMax];
    int count = 0;
    for (const char* p = text; *p != '\0';) {
        if (IsSeparator(*p)) {
            ++p;
            continue;
        }
        size_t length = 0;
        while (p[length] != '\0' && !IsSeparator(p[length])) ++length;
        if (count == kServerCountMax) {
            snprintf(why, whySize, "more than %d servers", kServerCountMax);
            return 0;
        }
        char reason[kSettingReasonSize];
        if (!ReadServerEntry(p, length, &servers[count], reason, sizeof reason)) {
            char shown[kShownTextSize];
            ShowUserText(shown, sizeof shown, p, length);
            snprintf(why, whySize, "entry %d, \"%s\": %s", count + 1, shown, reason);
            return 0;
        }
        ++count;
        p += length;
    }
    if (count == 0) {
        snprintf(why, whySize, "holds no server");
        return 0;
    }
    memcpy(list->entries, servers, sizeof servers[0] * static_cast<size_t>(count));
    list->count = count;
    return 1;
}

int ListsServer(const ServerList& list, const ServerEntry& target) {
    for (int i = 0; i < list.count; ++i) {
        if (SameServer(list.entries[i], target)) return 1;
    }
    return 0;
}
