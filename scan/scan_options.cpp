/*
 * Turns argv into ScanSettings and ScanOptions by way of getopt_long, then hands over to
 * LoadScanSettings for the environment. Defaults are set first, options overwrite them, and the
 * flags in `taken` record which settings an option has already supplied. Parsing stops at the
 * first problem, with one message left in `why`; the result code tells the caller whether to scan,
 * show text or refuse.
 */
#include "scan/scan_options.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

const char kUsageText[] =
    "Usage: opscan [OPTION]... [CHANNEL]\n"
    "Asks each chat server who holds channel operator status in CHANNEL.\n"
    "With no CHANNEL, reads it from standard input (at a prompt, unless --json).\n"
    "\n"
    "  -s, --servers=LIST     servers to visit in order, HOST or HOST:PORT, separated\n"
    "                         by commas or blanks (1 to 64; default 127.0.0.1 to .9)\n"
    "  -a, --account=NAME     log on as NAME instead of Guest\n"
    "  -l, --log=FILE         append the diagnostic log to FILE\n"
    "  -t, --timeout=SECONDS  give up on a server after SECONDS (0.1 to 86400) in the\n"
    "                         connect, and again after the join; default: no limit\n"
    "  -j, --parallel=N       visit up to N servers at once (1 to 64); the output\n"
    "                         stays in list order\n"
    "      --json             write one JSON object per server (JSON Lines)\n"
    "  -n, --no-wait          exit without waiting for a key\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Settings from the environment: OPSCAN_SERVERS, OPSCAN_ACCOUNT, OPSCAN_PASSWORD,\n"
    "OPSCAN_LOG, OPSCAN_TIMEOUT, OPSCAN_PARALLEL; an option wins over its setting.\n"
    "Exit status: 0 the scan ran; 1 the socket library failed; 2 a bad option or\n"
    "setting; 3 some output could not be written.\n";

namespace {

// Above every single-byte character code, so --json cannot collide with a short option's letter.
enum { kJsonOption = 256 };

// The leading colon makes getopt_long return ':' for a missing value instead of '?', which lets
// the two cases have different messages. A colon after a letter means that it takes a value.
const char kShortOptions[] = ":s:a:l:t:j:nhV";
const option kLongOptions[] = {
    {"servers", required_argument, nullptr, 's'},  {"account", required_argument, nullptr, 'a'},
    {"log", required_argument, nullptr, 'l'},      {"timeout", required_argument, nullptr, 't'},
    {"parallel", required_argument, nullptr, 'j'}, {"json", no_argument, nullptr, kJsonOption},
    {"no-wait", no_argument, nullptr, 'n'},        {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
};

void ShowArgument(char* shown, size_t size, const char* argument) {
    ShowUserText(shown, size, argument, strlen(argument));
}

// The option's long name, for messages about its value.
const char* LongName(int code) {
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (o->val == code) return o->name;
    }
    return "?";
}

// Picks the reader for the option and lets it store the value in settings; a reader returns 0
// after writing its reason. kRunScan here only means that the value was accepted. A refusal is
// prefixed with the long name even if the short one was typed: -t "" gives "--timeout: the value
// is empty".
CommandLineResult ReadValue(int code, const char* value, ScanSettings* settings, char* why, size_t whySize) {
    typedef int (*Reader)(const char*, ScanSettings*, char*, size_t);
    Reader read = nullptr;
    switch (code) {
        case 's': read = ReadServerList; break;
        case 'a': read = ReadAccount; break;
        case 't': read = ReadTimeLimit; break;
        case 'j': read = ReadParallel; break;
        default: break;
    }
    char reason[kSettingReasonSize];
    if (value[0] == '\0') {
        snprintf(reason, sizeof reason, "the value is empty");
    } else if (read == nullptr || read(value, settings, reason, sizeof reason)) {
        return kRunScan;
    }
    snprintf(why, whySize, "--%s: %s", LongName(code), reason);
    return kUsageError;
}

}  // namespace

CommandLineResult ReadCommandLine(int argc, char** argv, ScanSettings* settings, ScanOptions* options, char* why,
                                  size_t whySize) {
    SetDefaultSettings(settings);
    options->channel = nullptr;
    options->json = 0;
    options->noWait = 0;
    TakenSettings taken = {0, 0, 0, 0, 0};
    opterr = 0;  // our own messages, the same on every platform
    // getopt_long keeps its place in this global, so a further call in the same process must start
    // again at the first argument.
    optind = 1;
    char shown[kShownTextSize];
    for (int code; (code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
        switch (code) {
            // Help and version win at once: later arguments are not looked at and the environment
            // is not read, but a bad option before them has already been refused.
            case 'h': return kShowHelp;
            case 'V': return kShowVersion;
            case 'n': options->noWait = 1; break;
            case kJsonOption: options->json = 1; break;
            case 'l':
                // An empty value always fails in ReadValue, which is called here only to word the
                // message.
                if (optarg[0] == '\0') return ReadValue(code, optarg, settings, why, whySize);
                // Points into argv without a copy, so argv must live as long as the settings.
                settings->logPath = optarg;
                settings->logOrigin = "--log";
                taken.log = 1;
                break;
            case 's':
            case 'a':
            case 't':
            case 'j':
                if (ReadValue(code, optarg, settings, why, whySize) != kRunScan) return kUsageError;
                // Or-ing keeps flags from earlier passes: in "-s A -j 4" the second pass adds 0 to
                // taken.servers, where a plain assignment would clear it.
                taken.servers |= code == 's';
                taken.account |= code == 'a';
                taken.timeLimit |= code == 't';
                taken.parallel |= code == 'j';
                break;
            case ':':
                ShowArgument(shown, sizeof shown, argv[optind - 1]);
                snprintf(why, whySize, "option '%s' needs a value", shown);
                return kUsageError;
            default:
                // For --json=1, getopt_long sets optopt to the option's own code, 256; an unknown
                // long option leaves it 0 and falls through to the message below.
                if (optopt != 0 && strncmp(argv[optind - 1], "--", 2) == 0) {
                    ShowArgument(shown, sizeof shown, argv[optind - 1]);
                    snprintf(why, whySize, "option '%s' takes no value", shown);
                    return kUsageError;
                }
                // An unknown short option is shown from optopt, since it may sit inside a cluster:
                // for -nx the message names -x, not the whole argument.
                if (optopt > 0 && optopt < kJsonOption) {
                    const char typed[] = {'-', static_cast<char>(optopt), '\0'};
                    ShowArgument(shown, sizeof shown, typed);
                } else {
                    ShowArgument(shown, sizeof shown, argv[optind - 1]);
                }
                snprintf(why, whySize, "unknown option '%s'", shown);
                return kUsageError;
        }
    }
    // What remains from optind on are operands. With none, channel stays nullptr, which tells the
    // caller to read it from standard input.
    if (argc - optind > 1) {
        snprintf(why, whySize, "more than one channel given");
        return kUsageError;
    }
    if (argc - optind == 1) {
        options->channel = argv[optind];
        if (!CheckChannel(options->channel, why, whySize)) return kUsageError;
    }
    // Runs last because `taken` must be complete; a bad variable is therefore reported only once
    // the command line itself has passed.
    if (!LoadScanSettings(settings, taken, why, whySize)) return kSettingError;
    return kRunScan;
}
