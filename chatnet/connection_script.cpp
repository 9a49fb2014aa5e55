/*
 * Plays a server's script on one accepted socket and records what happens on it. RunConnection
 * picks the description that applies at this moment and hands it to a Connection, whose Run takes
 * the steps in order until one returns false. Steps that read share inbox_, so bytes that arrive
 * early wait there for the next step. ended_ tells Run that nothing more can be read, otherwise
 * the connection is held until the peer closes. Connections run on separate threads and share just
 * the counts, which have a lock.
 */
#include "chatnet/connection_script.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "chatnet/transcript.h"

namespace {

// One read takes at most kReceiveChunk bytes, so a longer arrival shows up as several recv
// records.
enum { kReceiveChunk = 4096, kFloodChunk = 65536 };
const char kLogonLead[] = "\x03\x04";
const char kJoinCommand[] = "/join ";
const char kLineEnd[] = "\r\n";

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Set while static objects are initialised, before main runs; phases that start at a time are
// measured from here. The steady clock keeps them unaffected by changes to the wall clock.
const std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();

long MsSinceStart() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt).count());
}

// Connections so far to each server, for phases that start at a number.
std::mutex countLock;
std::map<const Server*, long> connectionCounts;

// The map creates a missing entry as 0, so a server's first connection gets 1. The key is the
// address of the Server, which must therefore stay where it is while connections run.
long CountConnection(const Server& server) {
    std::lock_guard<std::mutex> hold(countLock);
    return ++connectionCounts[&server];
}

class Connection {
public:
    Connection(int fd, const Server& server, long number) : fd_(fd), server_(server), number_(number) {}

    void Run() {
        Note("accept");
        for (const Step& step : ScriptOf(server_)) {
            if (!RunStep(step)) break;
        }
        // A script that ran out, or a refused logon, still leaves the peer connected: keep reading
        // until it closes, so that the close below does not cut it off.
        if (!ended_) Hold();
        if (fd_ >= 0) close(fd_);
    }

private:
    // False ends the script: the peer has gone, or the connection was closed.
    bool RunStep(const Step& step) {
        switch (step.kind) {
            case StepKind::kLogon: return Logon();
            case StepKind::kJoin: return Join();
            case StepKind::kAnswer: return Send(AnswerToJoin());
            case StepKind::kSend: return Send(step.bytes);
            case StepKind::kTrickle: return Trickle(step.bytes, step.ms);
            case StepKind::kFlood: return Flood(step.bytes, step.count);
            case StepKind::kPause: SleepMs(step.ms); return true;
            case StepKind::kClose: CloseOrderly(); return false;
            case StepKind::kShutWr: Shutdown(); return true;
            case StepKind::kReset: Reset(); return false;
            case StepKind::kHold: Hold(); return false;
        }
        return false;
    }

    void Note(const char* event) { Record(WallClockUs(), server_.address, number_, event); }

    // Appends what arrives next to inbox_; false when the peer closed or failed.
    bool ReadMore() {
        char data[kReceiveChunk];
        // Room for the one control message expected, the kernel's receive time.
        char control[CMSG_SPACE(sizeof(timeval))];
        iovec part = {data, sizeof data};
        msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got;
        do {
            got = recvmsg(fd_, &message, 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            Note(got == 0 ? "eof" : "failed");
            ended_ = true;
            return false;
        }
        Record(ReceivedAtUs(message), server_.address, number_, "recv", std::string(data, got), true);
        inbox_.append(data, static_cast<size_t>(got));
        return true;
    }

    // The kernel's arrival time in microseconds, so a thread that wakes late does not shift the
    // transcript. 5 s and 250 us become 5000250. Without a time stamp on the message the current
    // time has to do.
    static int64_t ReceivedAtUs(msghdr& message) {
        for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
            if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMP) {
                timeval at;
                memcpy(&at, CMSG_DATA(entry), sizeof at);
                return static_cast<int64_t>(at.tv_sec) * 1000000 + at.tv_usec;
            }
        }
        return WallClockUs();
    }

    // send may take only part of the bytes, so it is repeated from where it stopped, and one
    // record covers the whole once all are handed over. MSG_NOSIGNAL turns a vanished peer into an
    // error return instead of a SIGPIPE.
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) {
                Note("send-failed");
                ended_ = true;
                return false;
            }
            done += static_cast<size_t>(sent);
        }
        Record(WallClockUs(), server_.address, number_, "sent", bytes, true);
        return true;
    }

    bool Trickle(const std::string& bytes, long ms) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The pause falls between bytes only: three bytes at 100 ms take about 200 ms.
            if (i > 0) SleepMs(ms);
            if (!Send(bytes.substr(i, 1))) return false;
        }
        return true;
    }

    // Recorded as one line per write, not per copy of the text.
    bool Flood(const std::string& bytes, long count) {
        std::string chunk;
        for (long i = 0; i < count; ++i) {
            chunk += bytes;
            // Copies are gathered until the chunk reaches kFloodChunk, and the last copy sends
            // whatever is left. With 10 bytes 10000 times, the first write holds 6554 copies
            // (65540 bytes) and the second the other 3446.
            if (chunk.size() >= kFloodChunk || i + 1 == count) {
                if (!Send(chunk)) return false;
                chunk.clear();
            }
        }
        return true;
    }

    // The logon: the two lead bytes, the account and the password, each line CR LF.
    bool Logon() {
        size_t accountEnd;
        size_t passwordEnd;
        for (;;) {
            // Searched afresh after every read, since a line end may be split between two
            // arrivals. For the two lead bytes, "Guest" CR LF "Maple" CR LF, accountEnd is 7 and
            // passwordEnd is 14.
            accountEnd = inbox_.find(kLineEnd);
            passwordEnd = accountEnd == std::string::npos ? accountEnd : inbox_.find(kLineEnd, accountEnd + 2);
            if (passwordEnd != std::string::npos) break;
            if (!ReadMore()) return false;
        }
        const size_t leadLength = sizeof kLogonLead - 1;
        bool wellFormed = inbox_.compare(0, leadLength, kLogonLead) == 0 && accountEnd >= leadLength;
        std::string account = wellFormed ? inbox_.substr(leadLength, accountEnd - leadLength) : std::string();
        std::string password = inbox_.substr(accountEnd + 2, passwordEnd - accountEnd - 2);
        // Only the logon is removed; a join command sent along with it stays for Join.
        inbox_.erase(0, passwordEnd + 2);
        if (wellFormed && account == server_.account && password == server_.password) {
            Note("logon-accepted");
            return true;
        }
        Note("logon-refused");
        Send("1019 notice \"logon refused\"\r\n");
        return false;
    }

    // Lines before the join command are read and dropped.
    bool Join() {
        for (;;) {
            size_t end;
            // Lines are cut at LF and a CR before it is dropped, so both line endings work. "/join
            // Lobby" leaves "Lobby" in channel_.
            while ((end = inbox_.find('\n')) != std::string::npos) {
                std::string line = inbox_.substr(0, end);
                inbox_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.compare(0, sizeof kJoinCommand - 1, kJoinCommand) == 0) {
                    channel_ = line.substr(sizeof kJoinCommand - 1);
                    return true;
                }
            }
            if (!ReadMore()) return false;
        }
    }

    std::string AnswerToJoin() const {
        const Channel* channel = FindChannel(server_, channel_);
        // A name without a table entry counts as missing, so channel is not null once the switch
        // is left through kOpen. The answer names the channel the peer asked for, even when the
        // "*" entry supplied the members.
        ChannelState state = channel == nullptr ? ChannelState::kMissing : channel->state;
        switch (state) {
            case ChannelState::kFull: return "1013 notice \"channel is full\"\r\n";
            case ChannelState::kMissing: return "1014 notice \"no such channel\"\r\n";
            case ChannelState::kRestricted: return "1015 notice \"channel is restricted\"\r\n";
            case ChannelState::kError: return "1019 notice \"cannot join\"\r\n";
            case ChannelState::kOpen: break;
        }
        std::string answer = "2010 self " + server_.account + " 0000\r\n";
        answer += "1007 entered \"" + channel_ + "\"\r\n";
        for (const Member& member : channel->members) {
            answer += "1001 member " + member.name + " " + member.flags + "\r\n";
        }
        return answer;
    }

    void CloseOrderly() {
        shutdown(fd_, SHUT_WR);
        Note("close");
        // Reading on until the peer closes matters: closing a TCP socket with unread data can send
        // a reset instead of an orderly end.
        Hold();
    }

    void Shutdown() {
        shutdown(fd_, SHUT_WR);
        Note("shutdown");
    }

    void Reset() {
        // Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
        linger abort = {1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd_);
        // Keeps Run from closing the number again, which by then may belong to another thread's
        // socket.
        fd_ = -1;
        Note("reset");
        ended_ = true;
    }

    // What arrives is recorded by ReadMore and then dropped, so a long hold does not pile up
    // memory.
    void Hold() {
        while (!ended_ && ReadMore()) inbox_.clear();
    }

    int fd_;
    const Server& server_;
    // The number in the transcript, not the per-server count that selects a phase.
    long number_;
    std::string inbox_;
    std::string channel_;
    bool ended_ = false;
};

}  // namespace

void EnableReceiveTimestamps(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
}

void RunConnection(int fd, const Server& server, long number) {
    int on = 1;
    // Without this the kernel may gather small writes, and the single bytes of a trickle could
    // travel together.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    EnableReceiveTimestamps(fd);
    // Counted under the server's first description whatever phase is chosen, so the count runs on
    // across phases.
    Connection(fd, PhaseFor(server, CountConnection(server), MsSinceStart()), number).Run();
}
