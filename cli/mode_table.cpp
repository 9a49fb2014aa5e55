#include "cli/mode_table.h"

#include <stdio.h>

#include "cli/exporter_mode.h"
#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/scan_mode.h"
#include "cli/watch_mode.h"

namespace {

const ModeRow kModeRows[kModeCount] = {
    // mode, option, refusal, writes the format, quiet, run
    {kModeScan, nullptr, nullptr, 1, 0, RunScanMode},
    {kModeWatch, "--watch", nullptr, 1, 1, RunWatchMode},
    // Its output goes over HTTP, in answer to each probe.
    {kModeExporter, "--listen", "does not go with --listen: the exporter answers each probe over HTTP", 0, 0,
     RunExporterMode},
};

// The option of the first mode that takes the row's option.
const char* TakingOption(const OptionRow& row) {
    for (const ModeRow& mode : kModeRows) {
        if ((row.modes & ModeBit(mode.mode)) != 0 && mode.option != nullptr) return mode.option;
    }
    return "";
}

}  // namespace

const ModeRow* DecideMode(const RunOptions& options) {
    if (options.listenGiven) return &kModeRows[kModeExporter];
    if (options.watchMs != 0 || options.live) return &kModeRows[kModeWatch];
    return &kModeRows[kModeScan];
}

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
