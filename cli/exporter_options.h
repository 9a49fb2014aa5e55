// The exporter's options: where it listens, its web configuration, which
// targets it probes and how much of a scrape's time limit it leaves over.
#ifndef CLI_EXPORTER_OPTIONS_H
#define CLI_EXPORTER_OPTIONS_H

#include <stddef.h>

#include "cli/options.h"
#include "serve/event_log.h"

enum {
    kTimeoutOffsetDefaultMs = 500,
    kHistoryLimitDefault = 100,
    kHistoryLimitMax = 100000,
};
const unsigned kTimeoutOffsetMaxMs = 60000;

// As the settings' readers: 1, or 0 with the reason in `why`.
// --listen=[HOST]:PORT, HOST an IPv4 address; ":PORT" alone is every interface.
int ReadListenAddress(const char* text, RunOptions* options, char* why, size_t whySize);
int ReadWebConfigPath(const char* text, RunOptions* options, char* why, size_t whySize);
int SetAllowAnyTarget(const char* text, RunOptions* options, char* why, size_t whySize);
// OPSCAN_ANY_TARGET_ACCOUNT: 1 lets the account's logon go to targets that
// --allow-any-target lets in; 0 or nothing keeps the guest's there.
int ReadAnyTargetAccount(const char* text, RunOptions* options, char* why, size_t whySize);
int ReadTimeoutOffset(const char* text, RunOptions* options, char* why, size_t whySize);
// --log-format=logfmt|json and --log-level=debug|info|warn|error: either
// turns the event log on, logfmt unless said otherwise.
int ReadLogFormat(const char* text, RunOptions* options, char* why, size_t whySize);
int ReadLogLevel(const char* text, RunOptions* options, char* why, size_t whySize);
// --history-limit=N, 0 to kHistoryLimitMax.
int ReadHistoryLimit(const char* text, RunOptions* options, char* why, size_t whySize);

#endif
