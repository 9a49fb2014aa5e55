// opscan: asks each chat server who holds operator status in a channel, in
// the mode the command line asks for (cli/mode_table.h): a scan, which at
// a terminal prompts and waits for a key before it exits, a watch, or the
// exporter.
#include "cli/mode_table.h"
#include "cli/run.h"

int main(int argc, char** argv) {
    Run run;
    int status = ReadRun(&run, argc, argv);
    if (status == kTextShown) return FinishOutput(&run);
    if (status != kGoOn) return status;
    return run.options.mode->run(&run);
}
