// A watch: rounds of visits on a fixed schedule, each visit handed to the
// format's writer with the server's previous visit, each whole round with
// the counters since the start, and the end with them too; with --live, a
// screen whose keys the watch reads while it waits.
#ifndef CLI_WATCH_MODE_H
#define CLI_WATCH_MODE_H

struct Run;

// Rounds until --count or a stop, then the writer's end. Ends the process
// with the visit threads still waiting, so that no destructor runs under
// them; a watch ended by a stop ends well, its summary its last word.
int RunWatchMode(Run* run);

#endif
