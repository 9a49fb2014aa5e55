/*
 * Turns one finished round into a monitoring check: the count of servers without an operator is
 * held against two ranges, and the status that results heads the first line and becomes the exit
 * status. WriteNagiosCheck counts, decides, composes the status line in a buffer and then writes
 * one line per server. NagiosCheckWriter keeps the returned status between EndRound and EndRun.
 * WriteUnknownLine stands apart, for runs that have no round to report.
 */
#include "report/nagios_check.h"

#include <stdio.h>

#include "report/result_kinds.h"
#include "text/bounded_text.h"
#include "text/shown_text.h"

namespace {

enum {
    kStatusLineSize = 4096,               // the channel with every byte escaped, and the perfdata of every kind
    kShownNameSize = kTextFieldSize * 4,  // a name with every byte escaped
    kShownPieceSize = kShownNameSize + 8,
};

// The time limit as the maximum of `time`, in seconds without trailing zeros: ";10", ";2.5".
void AppendLimit(LineBuilder* line, unsigned limitMs) {
    // Whole seconds first, then the rest as three digits less their trailing zeros: 2500 gives
    // ";2" and ".500" cut to ".5", 2050 gives ";2.05", and 10000 stops at ";10". The cutting
    // always meets a digit other than 0, because a fraction of 0 has returned already.
    line->AppendFormat(";%u", limitMs / 1000);
    unsigned fraction = limitMs % 1000;
    if (fraction == 0) return;
    char digits[8];
    int length = snprintf(digits, sizeof digits, ".%03u", fraction);
    while (length > 0 && digits[length - 1] == '0') --length;
    line->Append(digits, static_cast<size_t>(length));
}

// Whatever is not kResultOperator counts, so a server that timed out or was not visited weighs the
// same as one that answered without an operator.
int CountWithout(const VisitsReport& visits) {
    int without = 0;
    for (int i = 0; i < visits.count; ++i) without += visits.records[i].result != kResultOperator;
    return without;
}

void AppendStatusLine(LineBuilder* line, const VisitsReport& visits, const NagiosThresholds& thresholds,
                      NagiosStatus status) {
    // With 3 servers, 1 operator result and the default thresholds, without is 2 and the values
    // read with_operator=1;;;0;3 without_operator=2;0;2;0;3, the last two fields being the minimum
    // and maximum.
    int without = CountWithout(visits);
    int n = visits.count;
    line->AppendFormat("OPSCAN %s - %d of %d servers see an operator in ", NagiosStatusName(status), n - without, n);
    AppendPluginText(line, visits.channel);
    // Labels are fixed words only: server and user text never names a value.
    line->AppendFormat(" | with_operator=%d;;;0;%d without_operator=%d;", n - without, n, without);
    // The ranges go out as the text they were given in, not rebuilt from their parsed numbers.
    line->AppendText(thresholds.warning.text);
    line->Append(";", 1);
    line->AppendText(thresholds.critical.text);
    line->AppendFormat(";0;%d", n);
    for (const ResultKind& kind : kResultKinds) {
        if (kind.result == kResultOperator) continue;
        int seen = 0;
        // Counted anew for each kind; a kind nobody ended with is left out of the line, so a
        // reader of the data must take a missing name as zero.
        for (int i = 0; i < visits.count; ++i) seen += visits.records[i].result == kind.result;
        if (seen > 0) line->AppendFormat(" %s=%d;;;0;%d", kind.name, seen, n);
    }
    // A check cut at its limit ends a few milliseconds past it, closing and
    // writing: it reports the limit, so that time never passes its maximum.
    uint64_t shownMs = visits.limitMs != 0 && visits.durationMs > visits.limitMs ? visits.limitMs : visits.durationMs;
    // With a limit of 10000 ms and 10004 ms taken, shownMs is 10000, equal to the maximum appended
    // below. Without a limit the real duration stands and the maximum is left off.
    line->AppendText(" time=");
    line->AppendDecimal(shownMs, 3);
    line->AppendText("s;;;0");
    if (visits.limitMs != 0) AppendLimit(line, visits.limitMs);
    line->Append("\n", 1);
}

// A name in a list of names: a comma in it is escaped, so that it reads as one.
void AppendPluginName(LineBuilder* line, const char* name) { AppendShownText(line, name, "|,"); }

// SERVER: RESULT[ NAME[,NAME...]]
void WriteServerLine(const ServerEntry& server, const VisitRecord& record, Output* output) {
    // Holds one piece at a time, written out and cleared before the next, so that the number of
    // operators does not bear on its size.
    char storage[kShownPieceSize];
    LineBuilder piece(storage, sizeof storage);
    AppendPluginText(&piece, server.text);
    piece.AppendFormat(": %s", ResultName(record.result));
    piece.WriteTo(output);
    if (record.result == kResultOperator) {
        // Bounded by the array as well as by the count, so that a count above kOperatorsMax cannot
        // read past the names kept.
        for (int k = 0; k < record.operatorCount && k < kOperatorsMax; ++k) {
            piece.Clear();
            piece.Append(k == 0 ? " " : ",", 1);
            AppendPluginName(&piece, record.operators[k].user);
            piece.WriteTo(output);
        }
        if (record.operatorsCut) output->Write(" and more", 9);
    }
    output->Write("\n", 1);
}

}  // namespace

void AppendPluginText(LineBuilder* line, const char* text) { AppendShownText(line, text, "|"); }

void WriteUnknownLine(const char* message) {
    char storage[kSettingErrorSize * 4];
    LineBuilder line(storage, sizeof storage);
    line.AppendText("OPSCAN UNKNOWN - ");
    AppendPluginText(&line, message);
    line.Append("\n", 1);
    fputs(line.Text(), stdout);
}

void SetDefaultThresholds(NagiosThresholds* thresholds, int serverCount) {
    char text[kRangeTextSize];
    char unused[64];  // the defaults are always ranges
    ReadNagiosRange("0", &thresholds->warning, unused, sizeof unused);
    // For 5 servers the critical range is "4", which alerts at 5, while the warning range "0"
    // alerts from 1. For a single server both are "0", and CheckStatus settles on critical. A
    // count of 0 gives "0" rather than "-1".
    snprintf(text, sizeof text, "%d", serverCount > 0 ? serverCount - 1 : 0);
    ReadNagiosRange(text, &thresholds->critical, unused, sizeof unused);
}

NagiosStatus CheckStatus(const NagiosThresholds& thresholds, int withoutOperator) {
    // Critical is asked first because a count may alert in both ranges, and the graver status must
    // win.
    if (RangeAlerts(thresholds.critical, withoutOperator)) return kNagiosCritical;
    if (RangeAlerts(thresholds.warning, withoutOperator)) return kNagiosWarning;
    return kNagiosOk;
}

const char* NagiosStatusName(NagiosStatus status) {
    switch (status) {
        case kNagiosOk: return "OK";
        case kNagiosWarning: return "WARNING";
        case kNagiosCritical: return "CRITICAL";
        case kNagiosUnknown: break;
    }
    return "UNKNOWN";
}

NagiosStatus WriteNagiosCheck(const VisitsReport& visits, const NagiosThresholds& thresholds, Output* output) {
    // Settled before the line is composed, since the line opens with the status name.
    NagiosStatus status = CheckStatus(thresholds, CountWithout(visits));
    // Shared by all calls, so one call must be finished before another begins.
    static char storage[kStatusLineSize];
    LineBuilder line(storage, sizeof storage);
    AppendStatusLine(&line, visits, thresholds, status);
    line.WriteTo(output);
    for (int i = 0; i < visits.count; ++i) WriteServerLine(visits.servers[i], visits.records[i], output);
    return status;
}

void NagiosCheckWriter::Start(const NagiosThresholds& newThresholds, Output* newOutput) {
    thresholds = newThresholds;
    output = newOutput;
    // Until a round has ended, EndRun returns this value, so a run without a finished round exits
    // as unknown (3).
    status = kNagiosUnknown;
}

void NagiosCheckWriter::EndRound(const VisitsReport& visits, const WatchStats*) {
    status = WriteNagiosCheck(visits, thresholds, output);
}
