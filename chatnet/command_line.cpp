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

// Takes the whole text as a decimal number or refuses it: "12x" stops at the x, and an empty text
// converts nothing. A number too large for long comes back from strtol as the largest long, which
// is above both limits used here.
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
        *error = "--allow-net takes ADDRESS/BITS, BITS 8 to 32 (8 to 128 for IPv6), no host bits set";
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

// An option that takes a value, with the value: 1 when read, 0 (with why in
// *error) when it is bad, -1 when `option` takes none.
int ReadValueOption(const char* option, const char* value, Options* options, std::string* error) {
    long number = 0;
    if (strcmp(option, "--port") == 0) {
        if (!ReadNumber(value, 1, kPortMax, &number)) {
            *error = "--port takes 1 to 65535";
            return 0;
        }
        options->port = static_cast<int>(number);
    } else if (strcmp(option, "--time-limit") == 0) {
        if (!ReadNumber(value, 1, kTimeLimitMax, &number)) {
            *error = "--time-limit takes 1 to 86400 seconds";
            return 0;
        }
        options->timeLimitSeconds = number;
    } else if (strcmp(option, "--transcript") == 0) {
        options->transcriptPath = value;
    } else if (strcmp(option, "--allow-net") == 0) {
        return AllowBlock(value, options, error) ? 1 : 0;
    } else if (strcmp(option, "--share") == 0) {
        return ReadShare(value, options, error) ? 1 : 0;
    } else {
        return -1;
    }
    return 1;
}

}  // namespace

bool ReadOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        int read = ReadValueOption(option, i + 1 < argc ? argv[i + 1] : "", options, error);
        if (read >= 0 && i + 1 == argc) {
            *error = std::string(option) + " needs a value";
            return false;
        }
        if (read == 0) return false;
        if (read > 0) {
            ++i;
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
