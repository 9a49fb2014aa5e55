#include "chatnet/command_line.h"

#include <stdlib.h>
#include <string.h>

const char kUsage[] =
    "usage: chatnet [--port N] [--time-limit SECONDS] [--transcript FILE]\n"
    "               [--allow-net ADDRESS/BITS]... [--share K/N] [--check] SCENARIO\n";

namespace {

const long kPortMax = 65535;
const long kTimeLimitMax = 86400;
const size_t kAllowedMax = 8;
const long kSharesMax = 1000;

bool ReadNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < low || number > high) return false;
    *value = number;
    return true;
}

bool AllowBlock(const char* text, Options* options, std::string* error) {
    AddressBlock block;
    if (!ReadAddressBlock(text, &block)) {
        *error = "--allow-net takes ADDRESS/BITS, BITS 8 to 32, no host bits set";
        return false;
    }
    if (options->allowed.size() == kAllowedMax) {
        *error = "--allow-net is given more than 8 times";
        return false;
    }
    options->allowed.push_back(block);
    return true;
}

// K/N, 1 <= K <= N.
bool ReadShare(const char* text, Options* options, std::string* error) {
    std::string both = text;
    size_t slash = both.find('/');
    long number = 0;
    long count = 0;
    if (slash == std::string::npos || !ReadNumber(both.substr(slash + 1).c_str(), 1, kSharesMax, &count) ||
        !ReadNumber(both.substr(0, slash).c_str(), 1, count, &number)) {
        *error = "--share takes K/N, N from 1 to 1000 and K from 1 to N";
        return false;
    }
    options->shareNumber = number;
    options->shareCount = count;
    return true;
}

}  // namespace

bool ReadOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        bool takesValue = strcmp(option, "--port") == 0 || strcmp(option, "--time-limit") == 0 ||
                          strcmp(option, "--transcript") == 0 || strcmp(option, "--allow-net") == 0 ||
                          strcmp(option, "--share") == 0;
        if (takesValue && i + 1 == argc) {
            *error = std::string(option) + " needs a value";
            return false;
        }
        long number = 0;
        if (strcmp(option, "--port") == 0) {
            if (!ReadNumber(argv[++i], 1, kPortMax, &number)) {
                *error = "--port takes 1 to 65535";
                return false;
            }
            options->port = static_cast<int>(number);
        } else if (strcmp(option, "--time-limit") == 0) {
            if (!ReadNumber(argv[++i], 1, kTimeLimitMax, &number)) {
                *error = "--time-limit takes 1 to 86400 seconds";
                return false;
            }
            options->timeLimitSeconds = number;
        } else if (strcmp(option, "--transcript") == 0) {
            options->transcriptPath = argv[++i];
        } else if (strcmp(option, "--allow-net") == 0) {
            if (!AllowBlock(argv[++i], options, error)) return false;
        } else if (strcmp(option, "--share") == 0) {
            if (!ReadShare(argv[++i], options, error)) return false;
        } else if (strcmp(option, "--check") == 0) {
            options->checkOnly = true;
        } else if (option[0] == '-' || !options->scenarioPath.empty()) {
            *error = std::string("unexpected argument ") + option;
            return false;
        } else {
            options->scenarioPath = option;
        }
    }
    if (options->scenarioPath.empty()) {
        *error = "no scenario file given";
        return false;
    }
    return true;
}
