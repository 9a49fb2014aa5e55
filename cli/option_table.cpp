#include "cli/option_table.h"

#include "cli/exporter_options.h"
#include "cli/format_options.h"
#include "cli/watch_options.h"

namespace {

// Takes the OptionTarget itself, not the IntoSettings wrapper, because it also needs `origin`,
// which a SettingsReader is not given. The pointer is stored without copying, so the text has to
// last as long as the settings that hold it.
int ReadLogPath(const char* value, OptionTarget* into, char*, size_t) {
    // Null or empty text counts as success and leaves an earlier path and its origin in place.
    if (value == nullptr || value[0] == '\0') return 1;
    into->settings->logPath = value;
    // Set together with the path, so that OpenLog's message begins with the name this path came
    // under, such as "OPSCAN_LOG: cannot open".
    into->settings->logOrigin = into->origin;
    return 1;
}

int SetJson(const char*, RunOptions* options, char*, size_t) {
    options->format = FindFormat("json");
    return 1;
}

int SetServersFile(const char* value, RunOptions* options, char*, size_t) {
    options->serversFile = value;  // read once the channel operand is known
    return 1;
}

int SetWholeList(const char*, RunSettings* settings, char*, size_t) {
    settings->readWholeList = 1;
    return 1;
}

int SetTrace(const char* value, RunOptions* options, char*, size_t) {
    options->trace = 1;
    options->tracePath = value;
    return 1;
}

int SetNoWait(const char*, RunOptions* options, char*, size_t) {
    options->noWait = 1;
    return 1;
}

// Needs the OptionTarget because `ending` lies outside both settings and options. ReadOptions
// writes the help and returns before the log or the output file is opened.
int ShowHelp(const char*, OptionTarget* into, char*, size_t) {
    into->ending = kShowHelp;
    return 1;
}

// Works as ShowHelp does; ReadOptions prints the version text.
int ShowVersion(const char*, OptionTarget* into, char*, size_t) {
    into->ending = kShowVersion;
    return 1;
}

}  // namespace

// The build's own limit, as --help says it.
#define TEXT_OF(number) #number
#define TEXT_OF_VALUE(macro) TEXT_OF(macro)
#define SERVERS_MAX_TEXT TEXT_OF_VALUE(OPSCAN_SERVERS_MAX)

// In the order --help lists them and the environment is read.
const OptionRow kOptionRows[] = {
    {'s', "--servers", "OPSCAN_SERVERS", kEveryMode, IntoSettings<ReadServerListSetting>, "LIST",
     "servers to visit in order, HOST, HOST:PORT, [ADDR]:PORT\n"
     "or [ADDR] (ADDR an IPv6 address, bare when without a\n"
     "port), separated by commas or blanks (1 to " SERVERS_MAX_TEXT ";\n"
     "default 127.0.0.1 to .9)"},
    {'4', "--ipv4", nullptr, kEveryMode, IntoSettings<SetIpv4>, nullptr,
     "connect over IPv4 only: a name's IPv6 addresses are\n"
     "left out, an IPv6 address refused"},
    {'6', "--ipv6", nullptr, kEveryMode, IntoSettings<SetIpv6>, nullptr, "connect over IPv6 only, likewise"},
    {0, nullptr, "OPSCAN_FAMILY", kEveryMode, IntoSettings<ReadFamily>, nullptr, nullptr},
    {'S', "--servers-file", nullptr, kEveryMode, IntoOptions<SetServersFile>, "FILE",
     "read the servers from FILE, one a line (- for standard\n"
     "input); # starts a comment"},
    {'a', "--account", "OPSCAN_ACCOUNT", kEveryMode, IntoSettings<ReadAccount>, "NAME",
     "log on as NAME instead of Guest"},
    {0, nullptr, "OPSCAN_PASSWORD", kEveryMode, IntoSettings<ReadPassword>, nullptr, nullptr},
    {'l', "--log", "OPSCAN_LOG", kEveryMode, ReadLogPath, "FILE", "append the diagnostic log to FILE"},
    {'t', "--timeout", "OPSCAN_TIMEOUT", kEveryMode, IntoSettings<ReadTimeout>, "SECONDS",
     "give up on a server after SECONDS (0.1 to 86400) in the\n"
     "connect, and again after the join; default: no limit"},
    {'m', "--max-time", "OPSCAN_MAX_TIME", kEveryMode, IntoSettings<ReadMaxTime>, "SECONDS",
     "end the whole scan (each round of a watch) after SECONDS\n"
     "(0.1 to 86400): visits still running or not begun are\n"
     "a timeout; default: no limit (nagios: 10)"},
    {'j', "--parallel", "OPSCAN_PARALLEL", kEveryMode, IntoSettings<ReadParallel>, "N",
     "visit up to N servers at once (1 to " SERVERS_MAX_TEXT "); the\n"
     "output stays in list order"},
    {'A', "--all", nullptr, kEveryMode, IntoSettings<SetWholeList>, nullptr,
     "read each channel's whole member list: every operator\n"
     "and the number of users, not only the first operator"},
    {0, "--json", nullptr, kScanOrWatch, IntoOptions<SetJson>, nullptr,
     "write one JSON object per server (JSON Lines)"},
    {0, "--format", nullptr, kScanOrWatch, IntoOptions<ReadFormat>, "FORMAT",
     "text (the default), json, nagios (a check plugin's\n"
     "status line) or prometheus (metrics)"},
    {'o', "--output", nullptr, kScanOrWatch, IntoOptions<ReadOutputPath>, "FILE",
     "write the output to FILE, replacing it whole at the end"},
    {'w', "--warning", nullptr, kScanOrWatch, IntoOptions<ReadWarningRange>, "RANGE",
     "nagios: WARNING when the count of servers without an\n"
     "operator alerts in RANGE (default 0)"},
    {'c', "--critical", nullptr, kScanOrWatch, IntoOptions<ReadCriticalRange>, "RANGE",
     "nagios: CRITICAL likewise (default: when no server\n"
     "has an operator)"},
    {0, "--trace", nullptr, kScanOrWatch, IntoOptions<SetTrace>, "[=FILE]",
     "after each server's result, write how its visit went,\n"
     "step by step, to standard error or FILE"},
    {0, "--watch", nullptr, kWatchOnly, IntoOptions<ReadWatchInterval>, "SECONDS",
     "scan again every SECONDS (1 to 86400) and write only\n"
     "what changed; a summary at the end"},
    {0, "--count", nullptr, kWatchOnly, IntoOptions<ReadWatchCount>, "N",
     "end the watch after N rounds (1 to 1000000000)"},
    {0, "--live", nullptr, kWatchOnly, IntoOptions<SetLive>, nullptr,
     "show the watch as a screen redrawn in place, with each\n"
     "server's history (--watch=5 unless --watch says); keys:\n"
     "q quit, r reset, p pause, arrows and PgUp/PgDn scroll"},
    {0, "--listen", nullptr, kExporterOnly, IntoOptions<ReadListenAddress>, "[HOST]:PORT",
     "run as an exporter that Prometheus scrapes, on HOST\n"
     "(an IPv4 address, or [ADDR] for IPv6; every interface\n"
     "of both families when left out)"},
    {0, "--web-config", nullptr, kExporterOnly, IntoOptions<ReadWebConfigPath>, "FILE",
     "exporter: TLS and basic auth from FILE (the web\n"
     "configuration file exporters share)"},
    {0, "--allow-any-target", nullptr, kExporterOnly, IntoOptions<SetAllowAnyTarget>, nullptr,
     "exporter: probe servers that are not in the list too,\n"
     "logging on there as the guest"},
    {0, nullptr, "OPSCAN_ANY_TARGET_ACCOUNT", kExporterOnly, IntoOptions<ReadAnyTargetAccount>, nullptr, nullptr},
    {0, "--timeout-offset", nullptr, kExporterOnly, IntoOptions<ReadTimeoutOffset>, "SECONDS",
     "exporter: end a probe SECONDS (0 to 60) before the\n"
     "scrape's time limit (default 0.5)"},
    {0, "--history-limit", nullptr, kExporterOnly, IntoOptions<ReadHistoryLimit>, "N",
     "exporter: keep the last N probes, and the last N that\n"
     "failed, for the page at / (default 100; 0: none)"},
    {0, "--log-format", nullptr, kExporterOnly, IntoOptions<ReadLogFormat>, "FORMAT",
     "exporter: write events to standard error as logfmt or\n"
     "json, one line each (with either log option: logfmt)"},
    {0, "--log-level", nullptr, kExporterOnly, IntoOptions<ReadLogLevel>, "LEVEL",
     "exporter: the least event written: debug (every\n"
     "probe), info (the default), warn or error"},
    {'n', "--no-wait", nullptr, kScanOrWatch, IntoOptions<SetNoWait>, nullptr, "exit without waiting for a key"},
    {'h', "--help", nullptr, kEveryMode, ShowHelp, nullptr, "show this help and exit"},
    {'V', "--version", nullptr, kEveryMode, ShowVersion, nullptr, "show the version and exit"},
};

// Taken from the array, so an added row is counted without an edit here.
const int kOptionRowCount = sizeof kOptionRows / sizeof kOptionRows[0];
// Other sources see kOptionRowCount only as an extern, which cannot size an array; kOptionRowsMax
// can. The 24 rows above fit its 40.
static_assert(sizeof kOptionRows / sizeof kOptionRows[0] <= kOptionRowsMax, "raise kOptionRowsMax");
