// The visits as a check plugin's output: a status line with performance
// data, then one line per server, and the status that the exit code carries.
#ifndef REPORT_NAGIOS_CHECK_H
#define REPORT_NAGIOS_CHECK_H

#include "report/line_builder.h"
#include "report/nagios_range.h"
#include "report/visit_writer.h"
#include "report/visits_report.h"
#include "text/output.h"

enum NagiosStatus { kNagiosOk = 0, kNagiosWarning = 1, kNagiosCritical = 2, kNagiosUnknown = 3 };

// Thresholds on the count of servers without an operator.
struct NagiosThresholds {
    NagiosRange warning;
    NagiosRange critical;
};

// Warning when any server lacks an operator ("0"), critical when all of
// serverCount do (serverCount - 1).
void SetDefaultThresholds(NagiosThresholds* thresholds, int serverCount);

// CRITICAL when the count alerts in the critical range, else WARNING when
// it alerts in the warning range, else OK.
NagiosStatus CheckStatus(const NagiosThresholds& thresholds, int withoutOperator);

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
const char* NagiosStatusName(NagiosStatus status);

// Writes the status line and the long text; returns the status.
NagiosStatus WriteNagiosCheck(const VisitsReport& visits, const NagiosThresholds& thresholds, Output* output);

// The check plugin as the scan's writer: the whole round written at its
// end, and its status as the exit status.
class NagiosCheckWriter : public WholeRoundWriter {
public:
    void Start(const NagiosThresholds& thresholds, Output* output);
    void EndRound(const VisitsReport& visits, const WatchStats* counters) override;
    int EndRun(const WatchStats*) override { return status; }

private:
    NagiosThresholds thresholds = {};
    Output* output = nullptr;
    NagiosStatus status = kNagiosUnknown;
};

// The check plugin's rule for a run that cannot go on (a refusal, a socket
// library that fails, output lost): its scheduler still gets a status
// line, "OPSCAN UNKNOWN - message", on standard output, and status 3.
void WriteUnknownLine(const char* message);

// Text as the console shows it, with "|" written \x7c as well, since the
// plugin API reads it as the start of performance data. Exposed for its tests.
void AppendPluginText(LineBuilder* line, const char* text);

#endif
