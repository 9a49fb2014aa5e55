#include "serve/probe_query.h"

#include <stdio.h>
#include <string.h>

#include "text/bounded_text.h"
#include "text/seconds.h"
#include "text/utf8.h"
#include "visit/channel_name.h"
#include "visit/visit_plan.h"

namespace {

// These values index kParameterNames and the reader's seen, so a new parameter needs its name at
// the same place there and one more element in seen.
enum Parameter { kTarget, kChannel, kAll, kDebug, kParameterCount };

const char* const kParameterNames[kParameterCount] = {"target", "channel", "all", "debug"};

// What a channel's label would not show as it is joined; nullptr when nothing.
const char* ChannelTextFault(const char* channel) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(channel);
    while (*p != '\0') {
        unsigned codePoint = 0;
        int length = ReadUtf8(p, &codePoint);
        if (length < 0) return "not valid UTF-8";
        if (IsControlCodePoint(codePoint)) return "holds a control character";
        p += length;
    }
    return nullptr;
}

}  // namespace

ProbeQueryReader::ProbeQueryReader(ProbeQuery* read) : query(read) { *query = ProbeQuery(); }

void ProbeQueryReader::Fault(const char* format, const char* what) {
    if (fault[0] != '\0') return;
    char shown[kShownTextSize];
    EscapeControlBytes(shown, sizeof shown, what);
    snprintf(fault, sizeof fault, format, shown);
}

void ProbeQueryReader::FaultReason(const char* key, const char* reason) {
    if (fault[0] == '\0') snprintf(fault, sizeof fault, "%s: %s", key, reason);
}

int ProbeQueryReader::TakeFlag(const char* key, const char* value, int* flag) {
    if (strcmp(value, "1") == 0 || strcmp(value, "true") == 0) {
        *flag = 1;
    } else if (strcmp(value, "0") == 0 || strcmp(value, "false") == 0) {
        *flag = 0;
    } else {
        Fault("%s: not one of 1, 0, true, false", key);
        return 0;
    }
    return 1;
}

void ProbeQueryReader::Take(const char* key, size_t keyLength, const char* value, size_t valueLength) {
    if (strlen(key) != keyLength) return Fault("a parameter's name holds a NUL byte%s", "");
    if (value != nullptr && strlen(value) != valueLength) return FaultReason(key, "holds a NUL byte");
    int p = 0;
    while (p < kParameterCount && strcmp(key, kParameterNames[p]) != 0) ++p;
    if (p == kParameterCount) return Fault("unknown parameter '%s'", key);
    if (seen[p]++) return Fault("parameter '%s' given twice", key);
    if (value == nullptr || value[0] == '\0') return Fault("parameter '%s' has no value", key);
    char reason[kSettingReasonSize];
    if (p == kTarget && !ReadServerEntry(value, strlen(value), &query->target, reason, sizeof reason)) {
        return FaultReason(key, reason);
    }
    if (p == kChannel) {
        if (!CheckChannel(value, reason, sizeof reason)) return FaultReason(key, reason);
        const char* unshown = ChannelTextFault(value);
        if (unshown != nullptr) return FaultReason(key, unshown);
        query->channel = value;
    }
    if (p == kAll) TakeFlag(key, value, &query->wholeList);
    if (p == kDebug) TakeFlag(key, value, &query->debug);
}

int ProbeQueryReader::Finish(const char* defaultChannel, char* why, size_t whySize) {
    if (!seen[kTarget]) FaultReason("target", "the parameter is missing");
    if (!seen[kChannel] && defaultChannel == nullptr) {
        FaultReason("channel", "the parameter is missing, and no CHANNEL operand stands for it");
    }
    if (fault[0] != '\0') {
        snprintf(why, whySize, "%s", fault);
        return 0;
    }
    if (!seen[kChannel]) query->channel = defaultChannel;
    return 1;
}

int ProbeLimitMs(const char* header, unsigned offsetMs, unsigned maxTimeMs, unsigned* limitMs, char* why,
                 size_t whySize) {
    unsigned limit = kProbeLimitDefaultMs;
    if (header != nullptr) {
        // Prometheus writes the seconds with as many decimals as it likes: kept to the millisecond.
        unsigned scrapeMs = 0;
        long decimals = 0;
        if (!ReadSeconds(header, kTimeoutMaxMs, &scrapeMs, &decimals) || scrapeMs == 0) {
            snprintf(why, whySize, "X-Prometheus-Scrape-Timeout-Seconds: not a number of seconds");
            return 0;
        }
        limit = offsetMs < scrapeMs / 2 ? scrapeMs - offsetMs : scrapeMs / 2;
        if (limit < kVisitTimeMinMs) {
            snprintf(why, whySize,
                     "X-Prometheus-Scrape-Timeout-Seconds: leaves %u.%03u s for the probe, less than the %u.%u s a "
                     "visit needs",
                     limit / 1000, limit % 1000, unsigned{kVisitTimeMinMs} / 1000,
                     unsigned{kVisitTimeMinMs} % 1000 / 100);
            return 0;
        }
    }
    if (limit > kProbeLimitMaxMs) limit = kProbeLimitMaxMs;
    if (maxTimeMs != 0 && maxTimeMs < limit) limit = maxTimeMs;
    *limitMs = limit;
    return 1;
}
