// The exporter (cli/mode_table.h): the visit threads the probes run on, and
// serve/'s daemon over them.
#include "cli/mode_table.h"

#include "cli/run.h"
#include "serve/exporter.h"
#include "visit/process_slots.h"

int RunExporterMode(Run* run) {
    if (!StartSocketLibrary(run)) return FailureStatus(*run, kExitCannotStart);
    VisitSlots& threads = *ProcessSlots();
    const RunSettings& s = run->settings;
    const RunOptions& o = run->options;
    ExporterPlan plan = {&run->settings.servers,
                         o.serversFile,
                         s.channel[0] != '\0' ? s.channel : nullptr,
                         &s.logon,
                         &kGuestLogon,
                         s.timeoutMs,
                         s.maxTimeMs,
                         &run->log,
                         &threads,
                         s.parallel > 0 ? s.parallel : kProbesAtOnceAsAlways,  // any probe may take any of them
                         o.listenAddress,
                         o.listenPort,
                         o.webConfigPath,
                         o.allowAnyTarget,
                         o.anyTargetAccount,
                         o.timeoutOffsetMs,
                         o.historyLimit,
                         static_cast<EventFormat>(o.logFormat),
                         static_cast<EventLevel>(o.logLevel),
                         s.family};
    int served = RunExporter(plan);
    threads.End();  // every probe has answered: the threads only wait for work
    int finished = FinishOutput(run);
    return served != 0 ? served : finished;
}
