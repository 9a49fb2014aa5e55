// The scan as a check plugin's output: a status line with performance
// data, then one line per server, and the status that the exit code carries.
#ifndef SCAN_REPORT_NAGIOS_CHECK_H
#define SCAN_REPORT_NAGIOS_CHECK_H

#include "chat/chat_client.h"
#include "scan/report/line_builder.h"
#include "scan/report/nagios_range.h"
#include "scan/report/scan_report.h"
#include "scan/visit_writer.h"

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
NagiosStatus WriteNagiosCheck(const ScanReport& scan, const NagiosThresholds& thresholds, ChatOutput* output);

// The check plugin as the scan's writer: the whole scan written at its
// end, and its status as the exit status.
class NagiosCheckWriter : public WholeScanWriter {
public:
    void Start(const NagiosThresholds& thresholds, ChatOutput* output);
    void EndScan(const ScanReport& scan) override;
    int ExitStatus() const override { return status; }

private:
    NagiosThresholds thresholds = {};
    ChatOutput* output = nullptr;
    NagiosStatus status = kNagiosUnknown;
};

// Text as the console shows it, with "|" written \x7c as well, since the
// plugin API reads it as the start of performance data. Exposed for its tests.
void AppendPluginText(LineBuilder* line, const char* text);

#endif
