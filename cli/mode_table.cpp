#include "cli/mode_table.h"

#include "cli/options.h"

namespace {

const ModeRow kModeRows[kModeCount] = {
    // mode, option, refusal, writes the format, quiet, run
    {kModeScan, nullptr, nullptr, 1, 0, RunScanMode},
    {kModeWatch, "--watch", nullptr, 1, 1, RunWatchMode},
    // Its output goes over HTTP, in answer to each probe.
    {kModeExporter, "--listen", "does not go with --listen: the exporter answers each probe over HTTP", 0, 0,
     RunExporterMode},
};

}  // namespace

const ModeRow* DecideMode(const RunOptions& options) {
    if (options.listenGiven) return &kModeRows[kModeExporter];
    if (options.watchMs != 0 || options.live) return &kModeRows[kModeWatch];
    return &kModeRows[kModeScan];
}

const ModeRow& ModeRowOf(RunMode mode) { return kModeRows[mode]; }
