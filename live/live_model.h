// What the live view shows of each server, in fixed storage: its latest
// result as text, and a ring of its last results, from which the history
// strip and the figures of the rounds kept are read. Knows nothing of
// visits or terminals: the watch's writer fills it, the layout reads it.
#ifndef LIVE_LIVE_MODEL_H
#define LIVE_LIVE_MODEL_H

#include <stdint.h>

// A result as a cell of the strip shows it. Each has a colour and a character of its own.
enum LiveKind : unsigned char {
    kLiveEmpty,  // no round yet
    kLiveOperator,
    kLiveNoOperator,
    kLiveChannelProblem,  // full, missing, restricted, an error, a logon refused
    kLiveUnreachable,     // unreachable, or the connection lost
    kLiveTimeout,
    kLiveKindCount,
};

enum {
    kLiveServersMax = 10000,  // the longest list a build takes
    kLiveHistoryMax = 256,    // rounds kept per server: the widest strip, and what the figures cover
    kLiveNameSize = 264,      // a server as written, HOST:PORT
    kLiveTextSize = 512,      // the result and its detail; a longer one keeps its start and its end
};

const int64_t kLiveNoAnswer = -1;

struct LiveVisit {
    LiveKind kind;
    int reached;       // not unreachable
    int64_t answerUs;  // kLiveNoAnswer when no line decided the result
    const char* text;  // "operator alice", "channel_full" ...
};

// The figures of the rounds kept.
struct LiveFigures {
    int kept;  // rounds in the ring
    int reached;
    int withOperator;
    int answers;        // rounds with an answer time
    int64_t lastUs;     // the latest round's; kLiveNoAnswer when it had none
    int64_t averageUs;  // of the rounds with one
    int64_t worstUs;
};

// What the servers' latest visits sum to.
struct LiveTally {
    int withOperator;
    int reached;
    int down;  // unreachable, or the connection lost
};

class LiveModel {
public:
    LiveModel() = default;
    ~LiveModel() { delete[] servers_; }
    // A view of `count` servers, named in list order by SetName; their
    // room is made here, once. 0 when it cannot be had.
    int Start(int count);
    void SetName(int server, const char* name);

    // The server's latest visit.
    void Add(int server, const LiveVisit& visit);

    // Forgets every server's history and figures; the latest texts stay.
    void Reset();

    int Count() const { return count_; }
    const char* Name(int server) const { return servers_[server].name; }
    const char* Text(int server) const { return servers_[server].text; }
    // The latest result's kind; kLiveEmpty before the first.
    LiveKind Latest(int server) const;
    // The kind `back` rounds before the latest (0: the latest); kLiveEmpty beyond the ring.
    LiveKind Back(int server, int back) const;
    LiveFigures Figures(int server) const;
    LiveTally Tally() const { return tally_; }

private:
    struct Slot {
        LiveKind kind;
        unsigned char reached;
        int64_t answerUs;
    };
    struct Server {
        char name[kLiveNameSize];
        char text[kLiveTextSize];
        LiveKind latest;
        int latestReached;
        Slot ring[kLiveHistoryMax];
        int newest;  // the ring's slot of the latest round
        int kept;
    };
    static const Slot& SlotBack(const Server& s, int back);
    // The server's latest visit counted in the tally (by 1), or no more (by -1).
    void Count(const Server& s, int by);

    Server* servers_ = nullptr;
    int room_ = 0;  // servers_ holds this many
    int count_ = 0;
    LiveTally tally_ = {};

    LiveModel(const LiveModel&);
    LiveModel& operator=(const LiveModel&);
};

#endif
