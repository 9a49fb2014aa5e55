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
    std::vector<AddressBlock> allowed;  // beyond loopback, each named by --allow-net
};

extern const char kUsage[];

// False, with the reason in *error, on a bad or missing option.
bool ReadOptions(int argc, char** argv, Options* options, std::string* error);

#endif
