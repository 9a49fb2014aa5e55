#include "visit/server_list.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "text/ascii.h"
#include "text/shown_text.h"

namespace {

int IsSeparator(char c) { return c == ',' || IsBlankByte(c); }

}  // namespace

void SayNoRoom(const ServerListBuilder& servers, char* why, size_t whySize) {
    if (servers.Full()) {
        snprintf(why, whySize, "more than %d servers", kServerCountMax);
    } else {
        snprintf(why, whySize, "no memory for %d servers", servers.Count() + 1);
    }
}

ServerEntry* ServerListBuilder::Next() {
    if (Full()) return nullptr;
    if (count_ == room_) {
        int room = room_ == 0 ? 16 : room_ * 2;
        if (room > kServerCountMax) room = kServerCountMax;
        ServerEntry* grown = new (std::nothrow) ServerEntry[static_cast<size_t>(room)];
        if (grown == nullptr) return nullptr;
        if (count_ > 0) memcpy(grown, entries_, sizeof entries_[0] * static_cast<size_t>(count_));
        delete[] entries_;
        entries_ = grown;
        room_ = room;
    }
    return &entries_[count_];
}

ServerList& ServerList::operator=(const ServerList& other) {
    if (this == &other) return *this;
    delete[] own;
    own = nullptr;
    entries = nullptr;
    count = 0;
    if (other.count > 0) own = new (std::nothrow) ServerEntry[static_cast<size_t>(other.count)];
    if (own == nullptr) return *this;  // no room: an empty list
    memcpy(own, other.entries, sizeof own[0] * static_cast<size_t>(other.count));
    entries = own;
    count = other.count;
    return *this;
}

void ServerListBuilder::HandTo(ServerList* list) {
    delete[] list->own;
    list->own = entries_;
    list->entries = entries_;
    list->count = count_;
    entries_ = nullptr;
    count_ = 0;
    room_ = 0;
}

int ReadServerList(const char* text, ServerList* list, char* why, size_t whySize) {
    if (text == nullptr || text[0] == '\0') return 1;
    // Read into a list of our own, so a refused list leaves the old one whole.
    ServerListBuilder servers;
    for (const char* p = text; *p != '\0';) {
        if (IsSeparator(*p)) {
            ++p;
            continue;
        }
        size_t length = 0;
        while (p[length] != '\0' && !IsSeparator(p[length])) ++length;
        ServerEntry* entry = servers.Next();
        if (entry == nullptr) {
            SayNoRoom(servers, why, whySize);
            return 0;
        }
        char reason[kSettingReasonSize];
        if (!ReadServerEntry(p, length, entry, reason, sizeof reason)) {
            char shown[kShownTextSize];
            ShowUserText(shown, sizeof shown, p, length);
            snprintf(why, whySize, "entry %d, \"%s\": %s", servers.Count() + 1, shown, reason);
            return 0;
        }
        servers.Keep();
        p += length;
    }
    if (servers.Count() == 0) {
        snprintf(why, whySize, "holds no server");
        return 0;
    }
    servers.HandTo(list);
    return 1;
}

int ListsServer(const ServerList& list, const ServerEntry& target) {
    for (int i = 0; i < list.count; ++i) {
        if (SameServer(list.entries[i], target)) return 1;
    }
    return 0;
}
