#include "cli/option_reader.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/exporter_options.h"
#include "cli/format_options.h"
#include "cli/mode_table.h"
#include "cli/option_table.h"
#include "cli/watch_options.h"
#include "text/bounded_text.h"
#include "visit/servers_file.h"

namespace {

const char kUsageHead[] =
    "Usage: opscan [OPTION]... [CHANNEL]\n"
    "Asks each chat server who holds channel operator status in CHANNEL.\n"
    "With no CHANNEL, reads it from standard input (at a prompt, unless --json).\n"
    "\n";
const char kUsageTail[] =
    "Exit status: 0 the scan ran; 1 the socket library failed; 2 a bad option or\n"
    "setting; 3 some output could not be written. With --format=nagios: 0 OK,\n"
    "1 WARNING, 2 CRITICAL, 3 UNKNOWN (a bad option, setting or range included).\n";
const int kUsageWidth = 80;
const int kHelpColumn = 25;  // where each option's help starts

// getopt_long's code for a row without a short name; above every char.
enum { kLongOnlyCode = 256 };

struct GetoptTables {
    char shortOptions[2 + 2 * kOptionRowsMax];
    option longOptions[kOptionRowsMax + 1];
};

void DeriveGetoptTables(GetoptTables* tables) {
    char* s = tables->shortOptions;
    *s++ = ':';  // a missing value returns ':', not '?'
    option* o = tables->longOptions;
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRow& row = kOptionRows[i];
        if (row.longName == nullptr) continue;
        if (row.shortName != 0) {
            *s++ = row.shortName;
            if (row.argument != nullptr) *s++ = ':';
        }
        int code = row.shortName != 0 ? row.shortName : kLongOnlyCode + i;
        int takes = row.argument == nullptr   ? no_argument
                    : TakesOptionalValue(row) ? optional_argument
                                              : required_argument;
        *o++ = {row.longName + 2, takes, nullptr, code};
    }
    *s = '\0';
    *o = {nullptr, 0, nullptr, 0};
}

// The row getopt_long's code stands for; nullptr for ':' and '?'.
const OptionRow* RowOfCode(int code) {
    if (code >= kLongOnlyCode) return &kOptionRows[code - kLongOnlyCode];
    for (int i = 0; i < kOptionRowCount; ++i) {
        if (kOptionRows[i].longName != nullptr && kOptionRows[i].shortName == code) return &kOptionRows[i];
    }
    return nullptr;
}

void ShowArgument(char* shown, size_t size, const char* argument) {
    ShowUserText(shown, size, argument, strlen(argument));
}

CommandLineResult RefuseOption(int code, char** argv, char* why, size_t whySize) {
    char shown[kShownTextSize];
    const char* typed = argv[optind - 1];
    // A value given to a flag is '?' to one getopt_long and ':' to another.
    int flagGivenValue = code == ':' && strncmp(typed, "--", 2) == 0 && strchr(typed, '=') != nullptr;
    if (code == ':' && !flagGivenValue) {
        ShowArgument(shown, sizeof shown, typed);
        snprintf(why, whySize, "option '%s' needs a value", shown);
        return kUsageError;
    }
    if (flagGivenValue || (optopt != 0 && strncmp(typed, "--", 2) == 0)) {
        ShowArgument(shown, sizeof shown, typed);
        snprintf(why, whySize, "option '%s' takes no value", shown);
        return kUsageError;
    }
    if (optopt > 0 && optopt < kLongOnlyCode) {
        const char letter[] = {'-', static_cast<char>(optopt), '\0'};
        ShowArgument(shown, sizeof shown, letter);
    } else {
        ShowArgument(shown, sizeof shown, typed);
    }
    snprintf(why, whySize, "unknown option '%s'", shown);
    return kUsageError;
}

int ReadOption(const OptionRow& row, const char* value, OptionTarget* into, char* why, size_t whySize) {
    char reason[kSettingReasonSize];
    into->origin = row.longName;
    if (row.argument != nullptr && value != nullptr && value[0] == '\0') {
        snprintf(reason, sizeof reason, "the value is empty");
    } else if (row.read(value, into, reason, sizeof reason)) {
        return 1;
    }
    snprintf(why, whySize, "%s: %s", row.longName, reason);
    return 0;
}

// Each variable whose option the command line did not give.
int ReadEnvironment(const unsigned char* taken, OptionTarget* into, char* why, size_t whySize) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRow& row = kOptionRows[i];
        if (row.variable == nullptr || taken[i]) continue;
        char reason[kSettingReasonSize];
        into->origin = row.variable;
        if (!row.read(getenv(row.variable), into, reason, sizeof reason)) {
            snprintf(why, whySize, "%s: %s", row.variable, reason);
            return 0;
        }
    }
    return 1;
}

// "  -s, --servers=LIST" and the help from kHelpColumn on, its lines under each other.
void WriteOptionHelp(FILE* out, const OptionRow& row) {
    char shortPart[] = "    ";
    if (row.shortName != 0) {
        shortPart[0] = '-';
        shortPart[1] = row.shortName;
        shortPart[2] = ',';
    }
    char named[80];
    const char* equals = row.argument != nullptr && !TakesOptionalValue(row) ? "=" : "";
    snprintf(named, sizeof named, "  %s%s%s%s", shortPart, row.longName, equals,
             row.argument != nullptr ? row.argument : "");
    fputs(named, out);
    int column = static_cast<int>(strlen(named));
    if (column > kHelpColumn - 2) {
        fputc('\n', out);
        column = 0;
    }
    fprintf(out, "%*s", kHelpColumn - column, "");
    for (const char* p = row.help; *p != '\0'; ++p) {
        if (*p == '\n') {
            fprintf(out, "\n%*s", kHelpColumn, "");
        } else {
            fputc(*p, out);
        }
    }
    fputc('\n', out);
}

// Words of `text` on lines of at most kUsageWidth bytes.
void WriteWrapped(FILE* out, const char* text) {
    int column = 0;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        int length = static_cast<int>(strcspn(p, " "));
        if (column > 0 && column + 1 + length > kUsageWidth) {
            fputc('\n', out);
            column = 0;
        } else if (column > 0) {
            fputc(' ', out);
            ++column;
        }
        fprintf(out, "%.*s", length, p);
        column += length;
        p += length;
    }
    fputc('\n', out);
}

// Where the account came from, as a message names it: its option or its variable.
const char* AccountOrigin(const unsigned char* taken) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRow& row = kOptionRows[i];
        if (row.read == IntoSettings<ReadAccount>) return taken[i] ? row.longName : row.variable;
    }
    return "the account";
}

int RowIndex(const char* longName) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        if (kOptionRows[i].longName != nullptr && strcmp(kOptionRows[i].longName, longName) == 0) return i;
    }
    return -1;
}

// A second list of servers would replace the first without a word (a
// scheduler that repeats an option per item of an array gives one): refused.
int RefuseSecondList(const OptionRow& row, const unsigned char* taken, char* why, size_t whySize) {
    int list = strcmp(row.longName, "--servers") == 0;
    if ((!list && strcmp(row.longName, "--servers-file") != 0) || !taken[&row - kOptionRows]) return 0;
    snprintf(why, whySize, "%s given more than once%s", row.longName,
             list ? ": give one list, its entries separated by commas or blanks" : "");
    return 1;
}

// --servers-file, once the operands are known: it stands for --servers.
CommandLineResult ReadServersFileOption(const RunOptions& options, RunSettings* settings, unsigned char* taken,
                                        char* why, size_t whySize) {
    int servers = RowIndex("--servers");
    if (taken[servers]) {
        snprintf(why, whySize, "--servers and --servers-file cannot both be given");
        return kUsageError;
    }
    if (strcmp(options.serversFile, "-") == 0 && settings->channel[0] == '\0') {
        snprintf(why, whySize, "--servers-file=- reads standard input: give the channel as an operand");
        return kUsageError;
    }
    if (!ReadServersFileAt(options.serversFile, &settings->servers, why, whySize)) return kSettingError;
    taken[servers] = 1;
    return kRunMode;
}

void AppendText(char* into, size_t size, const char* text) {
    size_t used = strlen(into);
    snprintf(into + used, size - used, "%s", text);
}

// A refusal: the rest of the command line is still read for --format, which
// decides how the refusal ends (a check plugin's UNKNOWN is status 3), in
// the mode the options read so far ask for.
CommandLineResult RefuseLookingOn(int argc, char** argv, const GetoptTables& tables, RunOptions* options) {
    char unused[kSettingErrorSize];
    for (int code; (code = getopt_long(argc, argv, tables.shortOptions, tables.longOptions, nullptr)) != -1;) {
        const OptionRow* row = RowOfCode(code);
        if (row != nullptr && strcmp(row->longName, "--format") == 0 && optarg[0] != '\0') {
            ReadFormat(optarg, options, unused, sizeof unused);
        }
    }
    options->mode = DecideMode(*options);
    return kUsageError;
}

// Each option in turn, through its row; kRunMode once all are read, with the mode decided.
CommandLineResult ReadEachOption(int argc, char** argv, OptionTarget* into, unsigned char* taken, char* why,
                                 size_t whySize) {
    GetoptTables tables;
    DeriveGetoptTables(&tables);
    opterr = 0;  // our own messages, the same on every platform
    optind = 1;
    for (int code; (code = getopt_long(argc, argv, tables.shortOptions, tables.longOptions, nullptr)) != -1;) {
        const OptionRow* row = RowOfCode(code);
        if (row == nullptr) {
            RefuseOption(code, argv, why, whySize);
            return RefuseLookingOn(argc, argv, tables, into->options);
        }
        if (RefuseSecondList(*row, taken, why, whySize) || !ReadOption(*row, optarg, into, why, whySize)) {
            return RefuseLookingOn(argc, argv, tables, into->options);
        }
        if (into->ending != kRunMode) return into->ending;
        taken[row - kOptionRows] = 1;
    }
    into->options->mode = DecideMode(*into->options);
    return kRunMode;
}

// The CHANNEL operand, when there is one.
CommandLineResult ReadOperand(int argc, char** argv, RunSettings* settings, char* why, size_t whySize) {
    if (argc - optind > 1) {
        snprintf(why, whySize, "more than one channel given");
        return kUsageError;
    }
    if (argc - optind == 0) return kRunMode;
    if (!CheckChannel(argv[optind], why, whySize)) return kUsageError;
    CopyText(settings->channel, sizeof settings->channel, argv[optind]);
    return kRunMode;
}

// The option of the first mode that takes the row's option.
const char* TakingOption(const OptionRow& row) {
    for (int m = 0; m < kModeCount; ++m) {
        const ModeRow& mode = ModeRowOf(static_cast<RunMode>(m));
        if ((row.modes & ModeBit(mode.mode)) != 0 && mode.option != nullptr) return mode.option;
    }
    return "";
}

// The first option given that the mode does not take, refused: 0 with why; else 1.
int CheckModeOptions(const ModeRow& mode, const unsigned char* taken, char* why, size_t whySize) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRow& row = kOptionRows[i];
        if (!taken[i] || (row.modes & ModeBit(mode.mode)) != 0) continue;
        if (mode.refusal != nullptr) {
            snprintf(why, whySize, "%s %s", row.longName, mode.refusal);
        } else {
            snprintf(why, whySize, "%s needs %s", row.longName, TakingOption(row));
        }
        return 0;
    }
    return 1;
}

// Every option as it is when the command line does not give it.
void SetDefaultOptions(RunOptions* options) {
    options->noWait = 0;
    options->format = DefaultFormat();
    options->outputPath = nullptr;
    options->warningGiven = 0;
    options->criticalGiven = 0;
    options->serversFile = nullptr;
    options->watchMs = 0;
    options->watchCount = 0;
    options->live = 0;
    options->listenGiven = 0;
    options->listenAddress = NetAddress();
    options->listenAddress.family = 6;
    options->listenPort = 0;
    options->webConfigPath = nullptr;
    options->allowAnyTarget = 0;
    options->anyTargetAccount = 0;
    options->timeoutOffsetMs = kTimeoutOffsetDefaultMs;
    options->historyLimit = kHistoryLimitDefault;
    options->logFormat = kFormatPlain;
    options->logLevel = kLevelInfo;
    options->trace = 0;
    options->tracePath = nullptr;
    options->mode = DecideMode(*options);
}

}  // namespace

void WriteUsage(FILE* out) {
    fputs(kUsageHead, out);
    for (int i = 0; i < kOptionRowCount; ++i) {
        if (kOptionRows[i].longName != nullptr) WriteOptionHelp(out, kOptionRows[i]);
    }
    fputc('\n', out);
    char settings[kOptionRowsMax * 32 + 100] = "Settings from the environment:";
    const char* separator = " ";
    for (int i = 0; i < kOptionRowCount; ++i) {
        if (kOptionRows[i].variable == nullptr) continue;
        AppendText(settings, sizeof settings, separator);
        AppendText(settings, sizeof settings, kOptionRows[i].variable);
        separator = ", ";
    }
    AppendText(settings, sizeof settings, "; an option wins over its setting.");
    WriteWrapped(out, settings);
    fputs(kUsageTail, out);
}

CommandLineResult ReadCommandLine(int argc, char** argv, RunSettings* settings, RunOptions* options, char* why,
                                  size_t whySize) {
    SetDefaultSettings(settings);
    SetDefaultOptions(options);
    OptionTarget into = {settings, options, "", kRunMode};
    unsigned char taken[kOptionRowsMax] = {};
    CommandLineResult read = ReadEachOption(argc, argv, &into, taken, why, whySize);
    if (read != kRunMode) return read;
    if (!CheckModeOptions(*options->mode, taken, why, whySize)) return kUsageError;
    if (options->live && !TakeLive(options, why, whySize)) return kUsageError;
    read = ReadOperand(argc, argv, settings, why, whySize);
    if (read != kRunMode) return read;
    if (options->serversFile != nullptr) {
        read = ReadServersFileOption(*options, settings, taken, why, whySize);
        if (read != kRunMode) return read;
    }
    if (!ReadEnvironment(taken, &into, why, whySize)) return kSettingError;
    // Each passed alone; the one logon line must hold both.
    if (!CheckLogonFits(*settings, AccountOrigin(taken), why, whySize)) return kSettingError;
    if (!CheckServersFamily(*settings, why, whySize)) return kSettingError;
    if (options->mode->writesFormat && !CheckFormatOptions(settings, *options, why, whySize)) return kUsageError;
    return kRunMode;
}
