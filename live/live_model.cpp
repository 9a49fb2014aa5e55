/*
 * Keeps each server's recent results in a ring and, apart from it, the latest result, from which a
 * running tally is maintained. Add updates both; Back and Figures read the ring, Latest and Tally
 * the rest, which is why Reset can empty the rings and leave those standing. Start comes before
 * any use of a server, and server indices are not checked.
 */
#include "live/live_model.h"

#include <algorithm>
#include <new>

#include "live/live_text.h"

int LiveModel::Start(int count) {
    int wanted = count < kLiveServersMax ? count : kLiveServersMax;
    // Storage that is already large enough is used again; otherwise the old array goes first, and
    // its contents with it.
    if (servers_ == nullptr || wanted > room_) {
        delete[] servers_;
        room_ = std::max(wanted, 1);  // room for none is still room
        servers_ = new (std::nothrow) Server[static_cast<size_t>(room_)];
        if (servers_ == nullptr) {
            room_ = 0;
            count_ = 0;
            return 0;
        }
    }
    count_ = wanted;
    for (int i = 0; i < count_; ++i) {
        servers_[i].name[0] = '\0';
        servers_[i].text[0] = '\0';
        servers_[i].latest = kLiveEmpty;
        servers_[i].latestReached = 0;
    }
    tally_ = LiveTally{};
    // Needs count_ set. It empties the rings by their counters alone; the slots stay unset, as
    // nothing reads beyond kept.
    Reset();
    return 1;
}

void LiveModel::SetName(int server, const char* name) { LiveTextCopy(servers_[server].name, kLiveNameSize, name); }

void LiveModel::Add(int server, const LiveVisit& visit) {
    Server& s = servers_[server];
    s.newest = (s.newest + 1) % kLiveHistoryMax;
    s.ring[s.newest] = {visit.kind, static_cast<unsigned char>(visit.reached != 0), visit.answerUs};
    if (s.kept < kLiveHistoryMax) ++s.kept;
    // Takes the previous visit out of the tally, so it must run before latest and latestReached
    // change. A server going from operator to unreachable loses one withOperator here and gains
    // one down below.
    Count(s, -1);
    s.latest = visit.kind;
    s.latestReached = visit.reached != 0;
    Count(s, 1);
    LiveTextCopy(s.text, kLiveTextSize, visit.text);
}

void LiveModel::Count(const Server& s, int by) {
    // Makes the first Add's subtraction a no-op, as nothing was counted yet.
    if (s.latest == kLiveEmpty) return;
    if (s.latest == kLiveOperator) tally_.withOperator += by;
    if (s.latestReached) tally_.reached += by;
    if (s.latest == kLiveUnreachable) tally_.down += by;
}

void LiveModel::Reset() {
    for (int i = 0; i < count_; ++i) {
        servers_[i].newest = kLiveHistoryMax - 1;  // the first round lands in slot 0
        servers_[i].kept = 0;
    }
}

LiveKind LiveModel::Latest(int server) const { return servers_[server].latest; }

const LiveModel::Slot& LiveModel::SlotBack(const Server& s, int back) {
    // Adding the ring's size keeps the dividend from going negative: newest 2 and back 5 give slot
    // 253.
    return s.ring[(s.newest - back + kLiveHistoryMax) % kLiveHistoryMax];
}

LiveKind LiveModel::Back(int server, int back) const {
    const Server& s = servers_[server];
    return back >= 0 && back < s.kept ? SlotBack(s, back).kind : kLiveEmpty;
}

LiveFigures LiveModel::Figures(int server) const {
    const Server& s = servers_[server];
    LiveFigures f = {s.kept, 0, 0, 0, kLiveNoAnswer, kLiveNoAnswer, kLiveNoAnswer};
    int64_t sumUs = 0;
    for (int back = 0; back < s.kept; ++back) {
        const Slot& slot = SlotBack(s, back);
        f.reached += slot.reached;
        f.withOperator += slot.kind == kLiveOperator;
        if (slot.answerUs == kLiveNoAnswer) continue;
        // Only the latest round may set this; an older answer does not stand in for a missing one.
        if (back == 0) f.lastUs = slot.answerUs;
        if (f.answers == 0 || slot.answerUs > f.worstUs) f.worstUs = slot.answerUs;
        sumUs += slot.answerUs;
        ++f.answers;
    }
    // Whole microseconds, rounded down; without answers the average stays kLiveNoAnswer.
    if (f.answers > 0) f.averageUs = sumUs / f.answers;
    return f;
}
