// The exporter (--listen): the visit threads under serve/'s daemon, until a stop.
#ifndef CLI_EXPORTER_MODE_H
#define CLI_EXPORTER_MODE_H

struct Run;

// Returns the exit status.
int RunExporterMode(Run* run);

#endif
