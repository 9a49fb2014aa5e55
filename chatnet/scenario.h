// What each loopback address of the network does, as read from a scenario file.
#ifndef CHATNET_SCENARIO_H
#define CHATNET_SCENARIO_H

#include <stdint.h>

#include <string>
#include <vector>

enum class StepKind {
    kLogon,    // read the logon message; a wrong one gets an error event and ends the script
    kJoin,     // read up to the join command and keep its channel
    kAnswer,   // answer the join from the channel table
    kSend,     // bytes in one write
    kTrickle,  // bytes one write each, a pause between them
    kFlood,    // bytes repeated count times
    kPause,    // wait, sending nothing
    kClose,    // orderly close: no more data from us, then read until the peer closes
    kShutWr,   // no more data from us, and the script goes on
    kReset,    // abortive close
    kHold,     // read until the peer closes
};

struct Step {
    StepKind kind;
    std::string bytes;
    long count = 0;
    long ms = 0;
    int line = 0;
};

enum class ChannelState { kOpen, kFull, kMissing, kRestricted, kError };

struct Member {
    std::string name;
    std::string flags;  // written into the event line as given
};

struct Channel {
    std::string name;  // "*" stands for every channel not named otherwise
    ChannelState state = ChannelState::kOpen;
    std::vector<Member> members;
};

enum class ServerKind { kChat, kDown, kClose, kReset, kSilent };

// What starts a later phase of a server: its Nth connection (counted per
// server from 1), or a connection accepted so many ms after chatnet started.
enum class PhaseStart { kConnection, kMs };

struct Server {
    std::string address;        // dotted decimal, inside 127.0.0.0/8 or an allowed block; or IPv6, bare
    uint32_t addressValue = 0;  // host byte order
    bool ipv6 = false;          // an IPv6 address: ::1 or inside an allowed IPv6 block
    uint8_t address6[16] = {};
    ServerKind kind = ServerKind::kChat;
    std::string account = "Guest";
    std::string password = "Maple";
    std::vector<Channel> channels;
    std::vector<Step> steps;  // empty: the kind's own script
    int line = 0;
    // A phase: what the server does from `from` on, described whole.
    PhaseStart startsBy = PhaseStart::kConnection;
    long from = 0;
    std::vector<Server> phases;  // on the first description only, in file order
    // While the file is read: a servers line describes `count` consecutive
    // addresses at once, its text numbered by %n; each has a Server of its own after.
    long count = 1;
    bool numbered = false;
};

struct Scenario {
    std::vector<Server> servers;
};

// A block of IPv4 addresses, host byte order, or of IPv6 ones.
struct AddressBlock {
    uint32_t network;
    uint32_t mask;
    std::string text;  // as given, for messages
    bool ipv6 = false;
    uint8_t network6[16] = {};
    long bits6 = 0;
};

// Loopback, the only block a scenario may use unless more are allowed.
AddressBlock LoopbackBlock();

// Reads ADDRESS/BITS (BITS 8 to 32, or 8 to 128 for an IPv6 ADDRESS, no
// host bits set). False when it is not one.
bool ReadAddressBlock(const std::string& text, AddressBlock* block);

// Reads a scenario file whose servers may use loopback and the allowed
// blocks. On failure returns false with what to print after "PATH:" in
// *error: "LINE: what is wrong", or " what" for the file as a whole.
bool ReadScenarioFile(const std::string& path, const std::vector<AddressBlock>& allowed, Scenario* scenario,
                      std::string* error);

// Each servers line's description copied to every address of its range,
// with %n in its text read as the server's number there (from 1) and %% as %.
void ExpandRanges(Scenario* scenario);
// True when every % in the text is %n or %%, as a servers line's text must be.
bool IsNumberedText(const std::string& text);
// Keeps the `number`th of `count` equal parts of the servers, in scenario
// order, for one of several processes that share a scenario.
void KeepShare(Scenario* scenario, long number, long count);
// An address in host byte order, dotted.
std::string DottedAddress(uint32_t address);

// The steps a connection to this server runs: its own, or its kind's.
std::vector<Step> ScriptOf(const Server& server);

// The description that serves a connection: the last phase whose start it
// has reached (its number among the server's connections, from 1, and the
// ms since chatnet started), else the server's first description.
const Server& PhaseFor(const Server& server, long serverConnection, long sinceStartMs);

// The channel table entry for a joined name: the named one, else "*", else null.
const Channel* FindChannel(const Server& server, const std::string& name);

#endif
