// How a run of opscan ends, as its exit status tells scripts and monitors,
// whatever the mode. The check plugin's own statuses (report/nagios_check.h)
// stand in for these where its format asks.
#ifndef REPORT_EXIT_STATUS_H
#define REPORT_EXIT_STATUS_H

enum ExitStatus {
    kExitDone = 0,         // the scan ran; a watch or the exporter ended by a stop
    kExitCannotStart = 1,  // the socket library, the wait for a stop or the listening address failed
    kExitBadSetting = 2,   // a bad option, setting or web configuration, or an exporter this build lacks
    kExitOutputLost = 3,   // some output could not be written
};

#endif
