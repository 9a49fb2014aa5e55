// chatnet's options.
#ifndef CHATNET_COMMAND_LINE_H
#define CHATNET_COMMAND_LINE_H

#include <string>
#include <vector>

#include "chatnet/scenario.h"

struct Options {
    int port = 6112;
    long timeLimitSeconds = 600;
    std::string transcriptPath;
    std::string scenarioPath;
    bool checkOnly = false;
    long shareNumber = 1;  // --share K/N: serve the Kth of N equal parts of the servers
    long shareCount = 1;
    std::vector<AddressBlock> allowed;  // beyond loopback, each named by --allow-net
};

extern const char kUsage[];

// False, with the reason in *error, on a bad or missing option.
bool ReadOptions(int argc, char** argv, Options* options, std::string* error);

#endif
