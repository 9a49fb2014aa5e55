// Many servers at once: a servers line, which describes many consecutive
// addresses, made into a server per address; and the share of them that
// one of several processes serves.
#include <arpa/inet.h>

#include "chatnet/scenario.h"

namespace {

// The text with %n as `number` and %% as %.
std::string WithNumber(const std::string& text, long number) {
    std::string made;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            made += text[i];
            continue;
        }
        made += text[++i] == 'n' ? std::to_string(number) : std::string(1, text[i]);
    }
    return made;
}

void NumberText(Server* server, long number) {
    server->account = WithNumber(server->account, number);
    server->password = WithNumber(server->password, number);
    for (Channel& channel : server->channels) {
        channel.name = WithNumber(channel.name, number);
        for (Member& member : channel.members) {
            member.name = WithNumber(member.name, number);
            member.flags = WithNumber(member.flags, number);
        }
    }
    for (Step& step : server->steps) step.bytes = WithNumber(step.bytes, number);
}

// The range's `number`th server (from 1), its phases with it.
Server OneOf(const Server& range, long number) {
    Server one = range;
    one.addressValue = range.addressValue + static_cast<uint32_t>(number - 1);
    one.address = DottedAddress(one.addressValue);
    one.count = 1;
    NumberText(&one, number);
    for (Server& phase : one.phases) {
        phase.address = one.address;
        phase.addressValue = one.addressValue;
        NumberText(&phase, number);
    }
    return one;
}

}  // namespace

std::string DottedAddress(uint32_t address) {
    in_addr value;
    value.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &value, text, sizeof text) != nullptr ? text : "?";
}

bool IsNumberedText(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 == text.size() || (text[i + 1] != 'n' && text[i + 1] != '%')) return false;
        ++i;
    }
    return true;
}

void ExpandRanges(Scenario* scenario) {
    std::vector<Server> servers;
    for (const Server& server : scenario->servers) {
        if (!server.numbered) {
            servers.push_back(server);
            continue;
        }
        for (long number = 1; number <= server.count; ++number) servers.push_back(OneOf(server, number));
    }
    scenario->servers.swap(servers);
}

void KeepShare(Scenario* scenario, long number, long count) {
    std::vector<Server>& servers = scenario->servers;
    long all = static_cast<long>(servers.size());
    servers.erase(servers.begin() + all * number / count, servers.end());
    servers.erase(servers.begin(), servers.begin() + all * (number - 1) / count);
}
