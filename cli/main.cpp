// opscan: asks each chat server in turn who holds operator status in a
// channel, prints what each says, and waits for a key before it exits.
#include "cli/modes.h"
#include "cli/run.h"

int main(int argc, char** argv) {
    Run run;
    int status = ReadRun(&run, argc, argv);
    if (status == kTextShown) return FinishOutput(&run);
    if (status != kGoOn) return status;
    if (run.options.listenGiven) return RunExporterMode(&run);
    RunMode mode = run.options.watchMs != 0 ? kModeWatch : kModeScan;
    StartWriter writer = run.options.format->start[mode];  // the format's row has one for the mode
    if (mode == kModeWatch) RunWatchMode(&run, writer);
    return RunScanMode(&run, writer);
}
