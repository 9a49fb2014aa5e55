// The exporter of a build without it (every system but Linux).
#include <stdio.h>

#include "report/exit_status.h"
#include "serve/exporter.h"

int RunExporter(const ExporterPlan&) {
    fprintf(stderr, "opscan: --listen: this build has no exporter; it runs on Linux only\n");
    return kExitBadSetting;
}
