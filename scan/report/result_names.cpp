/*
 * Gives each visit outcome the fixed word that output formats print, and lists the twelve outcomes
 * in one order that callers can index by.
 */
#include "scan/report/result_names.h"

// Positions matter: ScanCounters::visits uses them as k in i * kResultKindCount + k, so timeouts
// (k = 9) of server 2 are counted at 2 * 12 + 9 = 33.
const VisitResult kEveryResult[kResultKindCount] = {
    kResultOperator,       kResultNoOperator,     kResultUnreachable,       kResultLogonFailed,
    kResultChannelFull,    kResultChannelMissing, kResultChannelRestricted, kResultError,
    kResultUnhandledEvent, kResultTimeout,        kResultConnectionLost,    kResultInterrupted,
};
const int kEveryResultCount = kResultKindCount;
static_assert(static_cast<int>(kResultInterrupted) == static_cast<int>(kResultKindCount),
              "a new kind goes into kEveryResult");

const char* ResultName(VisitResult result) {
    switch (result) {
        case kResultOperator: return "operator";
        case kResultNoOperator: return "no_operator";
        case kResultUnreachable: return "unreachable";
        case kResultLogonFailed: return "logon_failed";
        case kResultChannelFull: return "channel_full";
        case kResultChannelMissing: return "channel_missing";
        case kResultChannelRestricted: return "channel_restricted";
        case kResultError: return "error";
        case kResultUnhandledEvent: return "unhandled_event";
        case kResultTimeout: return "timeout";
        case kResultConnectionLost: return "connection_lost";
        case kResultInterrupted: return "interrupted";
        // kResultNone leaves the switch and reads as "no_operator". With no default label, a
        // compiler can warn when a new kind lacks a case.
        case kResultNone: break;
    }
    return "no_operator";
}
