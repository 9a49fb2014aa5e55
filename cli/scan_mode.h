// The scan: the banner, the channel, one round of every server handed to
// the format's writer in list order, the round's end, the key wait.
#ifndef CLI_SCAN_MODE_H
#define CLI_SCAN_MODE_H

struct Run;

// Returns the exit status; a stop ends the process as the stop would have.
int RunScanMode(Run* run);

#endif
