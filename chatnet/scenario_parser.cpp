// The scenario file: one statement a line, words separated by blanks,
// "quoted text" with escapes, # to the end of the line is a comment.
#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "chatnet/escaped_text.h"
#include "chatnet/scenario.h"

namespace {

const long kPauseMaxMs = 600000;
const long kFloodCountMax = 10000000;
const long kPhaseConnectionMax = 1000000000;
const long kPhaseMsMax = 86400L * 1000;
const uint32_t kLoopbackNet = 0x7F000000;
const uint32_t kLoopbackMask = 0xFF000000;
const long kBlockBitsMin = 8;  // a wider block is no test network
const long kBlockBitsMax = 32;
const long kIpv6BitsMax = 128;
const uint8_t kIpv6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const long kRangeCountMax = 65536;

struct Token {
    std::string text;
    bool quoted = false;
};

// CR counts as a blank, so a file with CR LF line ends reads the same: getline leaves the CR on
// the line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Decodes the quoted text whose opening quote is at line[open] into *token.
// Returns the index just past the closing quote, or 0 (with *error) when it fails.
size_t ReadQuoted(const std::string& line, size_t open, Token* token, std::string* error) {
    // A backslash takes the next character with it, so \" does not end the text. A backslash at
    // the very end of the line pushes end past the size, which is why the test below is >= and not
    // ==.
    size_t end = open + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end >= line.size()) {
        *error = "the quoted text has no closing quote";
        return 0;
    }
    // Index 0 can mean failure because a closing quote is never at the start of a line: the
    // opening one comes before it.
    if (!DecodeEscapes(line.substr(open + 1, end - open - 1), &token->text, error)) return 0;
    token->quoted = true;
    return end + 1;
}

// Splits one line into words, quoted ones already decoded. A blank or comment line succeeds with
// no tokens.
bool SplitLine(const std::string& line, std::vector<Token>* tokens, std::string* error) {
    tokens->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // Only a # where a word would begin starts a comment; inside a word or quoted text it is
        // an ordinary character.
        if (line[i] == '#') break;
        Token token;
        if (line[i] == '"') {
            i = ReadQuoted(line, i, &token, error);
            if (i == 0) return false;
        } else {
            size_t end = i;
            while (end < line.size() && !IsBlank(line[end])) ++end;
            token.text = line.substr(i, end - i);
            i = end;
        }
        tokens->push_back(token);
    }
    return true;
}

bool ReadCount(const std::string& text, long low, long high, long* value) {
    // Without this an empty quoted word would pass as 0, since strtol stops at once on the closing
    // zero byte. A number too large for long is returned as the largest long and fails the range
    // test.
    if (text.empty()) return false;
    char* end = nullptr;
    long number = strtol(text.c_str(), &end, 10);
    if (*end != '\0' || number < low || number > high) return false;
    *value = number;
    return true;
}

// Accepts dotted decimal only and gives host byte order, which the masks and the order of the
// octets in the constants rely on.
bool ReadAddress(const std::string& text, uint32_t* value) {
    in_addr parsed;
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    *value = ntohl(parsed.s_addr);
    return true;
}

// Whether an IPv6 address is ::1 or inside one of the IPv6 blocks.
bool Ipv6Allowed(const uint8_t* address, const std::vector<AddressBlock>& blocks) {
    if (memcmp(address, kIpv6Loopback, sizeof kIpv6Loopback) == 0) return true;
    return std::any_of(blocks.begin(), blocks.end(), [address](const AddressBlock& block) {
        if (!block.ipv6) return false;
        for (long bit = 0; bit < block.bits6; ++bit) {
            int mask = 0x80 >> (bit % 8);
            if ((address[bit / 8] & mask) != (block.network6[bit / 8] & mask)) return false;
        }
        return true;
    });
}

// Whether one block holds every address from first to last.
bool InOneBlock(uint32_t first, uint32_t last, const std::vector<AddressBlock>& blocks) {
    return std::any_of(blocks.begin(), blocks.end(), [first, last](const AddressBlock& block) {
        return !block.ipv6 && (first & block.mask) == block.network && (last & block.mask) == block.network;
    });
}

// Joins the names for an error message: "A", "A or B", "A, B or C".
std::string BlockNames(const std::vector<AddressBlock>& blocks) {
    std::string names;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const char* joint = i == 0 ? "" : i + 1 == blocks.size() ? " or " : ", ";
        names += joint + blocks[i].text;
    }
    return names;
}

const std::map<std::string, ServerKind> kServerKinds = {
    {"chat", ServerKind::kChat},   {"down", ServerKind::kDown},     {"close", ServerKind::kClose},
    {"reset", ServerKind::kReset}, {"silent", ServerKind::kSilent},
};

const std::map<std::string, ChannelState> kChannelStates = {
    {"open", ChannelState::kOpen},       {"full", ChannelState::kFull},
    {"missing", ChannelState::kMissing}, {"restricted", ChannelState::kRestricted},
    {"error", ChannelState::kError},
};

// Step words and how many arguments each takes.
struct StepForm {
    StepKind kind;
    size_t arguments;
};
// The counts leave out the step word itself: trickle has 2, so its line has three words.
const std::map<std::string, StepForm> kStepForms = {
    {"logon", {StepKind::kLogon, 0}}, {"join", {StepKind::kJoin, 0}},       {"answer", {StepKind::kAnswer, 0}},
    {"send", {StepKind::kSend, 1}},   {"trickle", {StepKind::kTrickle, 2}}, {"flood", {StepKind::kFlood, 2}},
    {"pause", {StepKind::kPause, 1}}, {"close", {StepKind::kClose, 0}},     {"reset", {StepKind::kReset, 0}},
    {"hold", {StepKind::kHold, 0}},   {"shutdown", {StepKind::kShutWr, 0}},
};

class Parser {
public:
    Parser(Scenario* scenario, const std::vector<AddressBlock>& allowed) : scenario_(scenario), blocks_(allowed) {
        // Loopback is allowed whatever the caller passes, and is named first in messages.
        blocks_.insert(blocks_.begin(), LoopbackBlock());
    }

    bool Statement(const std::vector<Token>& words, int line, std::string* error) {
        const std::string& word = words[0].text;
        if (word == "server") return ServerStatement(words, line, error);
        if (word == "servers") return RangeStatement(words, line, error);
        if (scenario_->servers.empty()) return Fail(error, "\"" + word + "\" before the first server line");
        if (scenario_->servers.back().numbered) {
            for (size_t i = 1; i < words.size(); ++i) {
                if (!IsNumberedText(words[i].text)) return Fail(error, "a servers line's text takes %n and %% only");
            }
        }
        if (word == "from") return PhaseStatement(words, line, error);
        if (word == "account" || word == "password") return AccountStatement(words, error);
        if (word == "channel") return ChannelStatement(words, error);
        if (word == "member") return MemberStatement(words, error);
        auto form = kStepForms.find(word);
        if (form != kStepForms.end()) return StepStatement(form->second, words, line, error);
        return Fail(error, "unknown word \"" + word + "\"");
    }

private:
    static bool Fail(std::string* error, const std::string& why) {
        *error = why;
        return false;
    }

    bool ServerStatement(const std::vector<Token>& words, int line, std::string* error) {
        if (words.size() < 2 || words.size() > 3) return Fail(error, "server takes an address and an optional kind");
        return AddServers(words[1].text, 1, words.size() == 3 ? &words[2] : nullptr, line, error);
    }

    // "servers FIRST COUNT [KIND]": COUNT servers on consecutive addresses, described once.
    bool RangeStatement(const std::vector<Token>& words, int line, std::string* error) {
        if (words.size() < 3 || words.size() > 4) {
            return Fail(error, "servers takes a first address, a count and an optional kind");
        }
        long count = 0;
        if (!ReadCount(words[2].text, 1, kRangeCountMax, &count))
            return Fail(error, "servers takes a count of 1 to 65536");
        if (!AddServers(words[1].text, count, words.size() == 4 ? &words[3] : nullptr, line, error)) return false;
        scenario_->servers.back().numbered = true;
        return true;
    }

    // One IPv6 address, [ADDR] or bare: ::1, or inside an allowed IPv6 block.
    bool ReadIpv6Server(const std::string& written, Server* server, std::string* error) {
        std::string bare = written;
        if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
        if (server->count != 1) return Fail(error, "an IPv6 server is described one at a time");
        if (inet_pton(AF_INET6, bare.c_str(), server->address6) != 1 || !Ipv6Allowed(server->address6, blocks_)) {
            return Fail(error, "\"" + written + "\" is no address in ::1 or an allowed IPv6 block");
        }
        for (const Server& other : scenario_->servers) {
            if (other.ipv6 && memcmp(other.address6, server->address6, sizeof server->address6) == 0) {
                return Fail(error, bare + " is already described on line " + std::to_string(other.line));
            }
        }
        server->ipv6 = true;
        server->address = bare;
        return true;
    }

    bool AddServers(const std::string& address, long count, const Token* kindWord, int line, std::string* error) {
        Server server;
        server.address = address;
        server.line = line;
        server.count = count;
        if (address.find(':') != std::string::npos) {
            if (!ReadIpv6Server(address, &server, error)) return false;
        } else if (!ReadAddress(address, &server.addressValue) ||
                   !InOneBlock(server.addressValue, server.addressValue, blocks_)) {
            return Fail(error, "\"" + address + "\" is no address in " + BlockNames(blocks_));
        }
        uint64_t last = uint64_t{server.addressValue} + static_cast<uint64_t>(count) - 1;
        if (server.ipv6) {
            // its own check above
        } else if (last > UINT32_MAX || !InOneBlock(server.addressValue, static_cast<uint32_t>(last), blocks_)) {
            return Fail(
                error, "the " + std::to_string(count) + " addresses from " + address + " leave " + BlockNames(blocks_));
        }
        for (const Server& other : scenario_->servers) {
            if (server.ipv6 || other.ipv6) continue;
            uint64_t otherLast = uint64_t{other.addressValue} + static_cast<uint64_t>(other.count) - 1;
            if (server.addressValue <= otherLast && other.addressValue <= last) {
                uint32_t both = std::max(server.addressValue, other.addressValue);
                return Fail(error, DottedAddress(both) + " is already described on line " + std::to_string(other.line));
            }
        }
        if (kindWord != nullptr) {
            auto kind = kServerKinds.find(kindWord->text);
            if (kind == kServerKinds.end()) return Fail(error, "unknown server kind \"" + kindWord->text + "\"");
            server.kind = kind->second;
        }
        scenario_->servers.push_back(server);
        haveChannel_ = false;
        return true;
    }

    // "from connection N [KIND]" or "from ms MS [KIND]": a new description of
    // the address, from defaults, for the connections that reach its start.
    bool PhaseStatement(const std::vector<Token>& words, int line, std::string* error) {
        Server& first = scenario_->servers.back();
        if (first.kind == ServerKind::kDown) return Fail(error, "a down server never listens, so it has no phases");
        if (words.size() < 3 || words.size() > 4) {
            return Fail(error, "from takes \"connection N\" or \"ms MS\" and an optional kind");
        }
        Server phase;
        phase.address = first.address;
        phase.addressValue = first.addressValue;
        phase.ipv6 = first.ipv6;
        memcpy(phase.address6, first.address6, sizeof phase.address6);
        phase.line = line;
        if (words[1].text == "connection") {
            phase.startsBy = PhaseStart::kConnection;
            if (!ReadCount(words[2].text, 1, kPhaseConnectionMax, &phase.from)) {
                return Fail(error, "from connection takes 1 to 1000000000");
            }
        } else if (words[1].text == "ms") {
            phase.startsBy = PhaseStart::kMs;
            if (!ReadCount(words[2].text, 0, kPhaseMsMax, &phase.from))
                return Fail(error, "from ms takes 0 to 86400000");
        } else {
            return Fail(error, "from takes \"connection\" or \"ms\", not \"" + words[1].text + "\"");
        }
        for (const Server& earlier : first.phases) {
            if (earlier.startsBy == phase.startsBy && earlier.from >= phase.from) {
                return Fail(error, "a phase must start later than the one on line " + std::to_string(earlier.line));
            }
        }
        if (words.size() == 4) {
            auto kind = kServerKinds.find(words[3].text);
            if (kind == kServerKinds.end()) return Fail(error, "unknown server kind \"" + words[3].text + "\"");
            if (kind->second == ServerKind::kDown) return Fail(error, "a phase cannot be down: the address listens");
            phase.kind = kind->second;
        }
        first.phases.push_back(phase);
        haveChannel_ = false;
        return true;
    }

    // Judges the description being built: a chat phase may have channels and steps even when the
    // server's first description is of another kind.
    bool RequireChat(const std::string& word, std::string* error) {
        if (Current().kind == ServerKind::kChat) return true;
        return Fail(error, "\"" + word + "\" belongs to a chat server only");
    }

    bool AccountStatement(const std::vector<Token>& words, std::string* error) {
        if (!RequireChat(words[0].text, error)) return false;
        if (words.size() != 2) return Fail(error, words[0].text + " takes one value");
        (words[0].text == "account" ? Current().account : Current().password) = words[1].text;
        return true;
    }

    bool ChannelStatement(const std::vector<Token>& words, std::string* error) {
        if (!RequireChat("channel", error)) return false;
        if (words.size() < 2 || words.size() > 3) return Fail(error, "channel takes a name and an optional state");
        Channel channel;
        channel.name = words[1].text;
        if (channel.name.empty()) return Fail(error, "a channel needs a name");
        // Names are compared exactly, and "*" is treated like any other name here, so there is at
        // most one of each.
        for (const Channel& other : Current().channels) {
            if (other.name == channel.name) return Fail(error, "channel \"" + channel.name + "\" is already described");
        }
        if (words.size() == 3) {
            auto state = kChannelStates.find(words[2].text);
            if (state == kChannelStates.end()) return Fail(error, "unknown channel state \"" + words[2].text + "\"");
            channel.state = state->second;
        }
        Current().channels.push_back(channel);
        haveChannel_ = true;
        return true;
    }

    bool MemberStatement(const std::vector<Token>& words, std::string* error) {
        // Also protects the back() below: haveChannel_ is true only while the current description
        // has a channel.
        if (!haveChannel_) return Fail(error, "member before any channel line");
        Channel& channel = Current().channels.back();
        // The other states are answered with a single notice that lists no members.
        if (channel.state != ChannelState::kOpen) return Fail(error, "only an open channel has members");
        if (words.size() != 3) return Fail(error, "member takes a name and a flags value");
        channel.members.push_back(Member{words[1].text, words[2].text});
        return true;
    }

    bool StepStatement(const StepForm& form, const std::vector<Token>& words, int line, std::string* error) {
        if (!RequireChat(words[0].text, error)) return false;
        // Makes sure words[1] and words[2] exist where the cases below read them.
        if (words.size() != form.arguments + 1) {
            return Fail(error, words[0].text + " takes " + std::to_string(form.arguments) + " argument(s)");
        }
        Step step;
        step.kind = form.kind;
        step.line = line;
        switch (form.kind) {
            case StepKind::kSend: step.bytes = words[1].text; break;
            case StepKind::kPause:
                if (!ReadCount(words[1].text, 0, kPauseMaxMs, &step.ms))
                    return Fail(error, "pause takes 0 to 600000 ms");
                break;
            // The number comes before the text: trickle 50 "ab" sets ms to 50 and bytes to "ab".
            // Flood has the same order, with a count.
            case StepKind::kTrickle:
                if (!ReadCount(words[1].text, 0, kPauseMaxMs, &step.ms))
                    return Fail(error, "trickle takes 0 to 600000 ms");
                step.bytes = words[2].text;
                break;
            case StepKind::kFlood:
                if (!ReadCount(words[1].text, 1, kFloodCountMax, &step.count)) {
                    return Fail(error, "flood takes a count from 1 to 10000000");
                }
                step.bytes = words[2].text;
                break;
            // The remaining steps take no argument and keep the zero count and ms.
            default: break;
        }
        // The first step replaces the kind's own script altogether, so a server that only adds a
        // "send" no longer reads a logon or a join.
        Current().steps.push_back(step);
        return true;
    }

    // Statements after a server line describe that server, after a from line that phase.
    Server& Current() {
        // The reference holds only until another server or phase is added, since that can move the
        // vector's elements.
        Server& server = scenario_->servers.back();
        return server.phases.empty() ? server : server.phases.back();
    }

    Scenario* scenario_;
    std::vector<AddressBlock> blocks_;  // loopback first
    // Whether the current description has a channel for member lines to add to.
    bool haveChannel_ = false;
};

}  // namespace

AddressBlock LoopbackBlock() { return AddressBlock{kLoopbackNet, kLoopbackMask, "127.0.0.0/8"}; }

// An IPv6 ADDRESS/BITS.
bool ReadIpv6Block(const std::string& text, size_t slash, AddressBlock* block) {
    AddressBlock read{0, 0, text};
    read.ipv6 = true;
    if (inet_pton(AF_INET6, text.substr(0, slash).c_str(), read.network6) != 1 ||
        !ReadCount(text.substr(slash + 1), kBlockBitsMin, kIpv6BitsMax, &read.bits6)) {
        return false;
    }
    for (long bit = read.bits6; bit < kIpv6BitsMax; ++bit) {
        if (read.network6[bit / 8] & (0x80 >> (bit % 8))) return false;
    }
    *block = read;
    return true;
}

bool ReadAddressBlock(const std::string& text, AddressBlock* block) {
    size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    if (text.find(':') != std::string::npos) return ReadIpv6Block(text, slash, block);
    uint32_t network = 0;
    long bits = 0;
    if (!ReadAddress(text.substr(0, slash), &network) ||
        !ReadCount(text.substr(slash + 1), kBlockBitsMin, kBlockBitsMax, &bits)) {
        return false;
    }
    uint32_t mask = bits == kBlockBitsMax ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    if ((network & ~mask) != 0) return false;
    *block = AddressBlock{network, mask, text};
    return true;
}

bool ReadScenarioFile(const std::string& path, const std::vector<AddressBlock>& allowed, Scenario* scenario,
                      std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = " cannot read the file";
        return false;
    }
    scenario->servers.clear();
    Parser parser(scenario, allowed);
    std::string text;
    std::vector<Token> words;
    for (int line = 1; std::getline(file, text); ++line) {
        std::string why;
        if (!SplitLine(text, &words, &why) || (!words.empty() && !parser.Statement(words, line, &why))) {
            *error = std::to_string(line) + ": " + why;
            return false;
        }
    }
    if (scenario->servers.empty()) {
        *error = " describes no server";
        return false;
    }
    ExpandRanges(scenario);
    return true;
}

static Step PlainStep(StepKind kind) {
    Step step;
    step.kind = kind;
    return step;
}

// Steps from the file win over the kind. The result is a copy, so the caller may walk it without
// regard to the Server.
std::vector<Step> ScriptOf(const Server& server) {
    if (!server.steps.empty()) return server.steps;
    switch (server.kind) {
        case ServerKind::kChat:
            return {PlainStep(StepKind::kLogon), PlainStep(StepKind::kJoin), PlainStep(StepKind::kAnswer),
                    PlainStep(StepKind::kHold)};
        case ServerKind::kClose: return {PlainStep(StepKind::kClose)};
        case ServerKind::kReset: return {PlainStep(StepKind::kReset)};
        // A silent server accepts, reads and says nothing.
        default: return {PlainStep(StepKind::kHold)};
    }
}

// Walks the phases in file order and keeps the last one reached. With "from connection 3" and then
// "from ms 5000", connection 2 at 1000 ms gets the first description, connection 4 at 1000 ms the
// first phase, and any connection at 6000 ms the second. The result points into server, which must
// outlive its use.
const Server& PhaseFor(const Server& server, long serverConnection, long sinceStartMs) {
    const Server* serving = &server;
    for (const Server& phase : server.phases) {
        long reached = phase.startsBy == PhaseStart::kConnection ? serverConnection : sinceStartMs;
        if (reached >= phase.from) serving = &phase;
    }
    return *serving;
}

const Channel* FindChannel(const Server& server, const std::string& name) {
    const Channel* any = nullptr;
    for (const Channel& channel : server.channels) {
        // An exact name returns at once, so it wins over "*" wherever the two stand in the file.
        if (channel.name == name) return &channel;
        if (channel.name == "*") any = &channel;
    }
    return any;
}
