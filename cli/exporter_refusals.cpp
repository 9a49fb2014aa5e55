#include "cli/exporter_refusals.h"

#include <stdio.h>
#include <string.h>

#include "cli/option_table.h"

namespace {

// They write a scan's output, which an exporter answers over HTTP instead.
const char* const kNotWithListen[] = {"--json",    "--format",   "--output",  "--watch", "--count",
                                      "--warning", "--critical", "--no-wait", "--live"};

const char* const kListenOnly[] = {"--web-config", "--allow-any-target", "--timeout-offset"};

// Finds the name's row and returns its mark, as `taken` is indexed like kOptionRows. A name
// without a row counts as not given, so the lists above must spell the long names exactly, dashes
// included.
int Given(const char* longName, const unsigned char* taken) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        const char* name = kOptionRows[i].longName;
        if (name != nullptr && strcmp(name, longName) == 0) return taken[i];
    }
    return 0;
}

}  // namespace

int CheckExporterOptions(const RunOptions& options, const unsigned char* taken, char* why, size_t whySize) {
    if (!options.listenGiven) {
        for (const char* name : kListenOnly) {
            if (!Given(name, taken)) continue;
            snprintf(why, whySize, "%s needs --listen", name);
            return 0;
        }
        return 1;
    }
    for (const char* name : kNotWithListen) {
        if (!Given(name, taken)) continue;
        snprintf(why, whySize, "%s does not go with --listen: the exporter answers each probe over HTTP", name);
        return 0;
    }
    return 1;
}
