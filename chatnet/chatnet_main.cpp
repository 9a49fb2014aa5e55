// chatnet: a local chat network on loopback addresses (or on test addresses it
// is allowed, inside a network namespace), each server doing what its scenario
// says, with a transcript of what every connection received.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "chatnet/command_line.h"
#include "chatnet/listeners.h"
#include "chatnet/scenario.h"
#include "chatnet/transcript.h"

namespace {

enum { kExitUsage = 2, kExitCannotListen = 3 };

int stopPipe[2] = {-1, -1};

void RequestStop(int) {
    char byte = 0;
    ssize_t ignored = write(stopPipe[1], &byte, 1);
    (void)ignored;
}

void CatchStopSignals() {
    struct sigaction action;
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Binds every listener, says so, and serves until a stop or the deadline: the exit status.
int ListenAndServe(const Scenario& scenario, const Options& options, long long deadlineMs) {
    std::string error;
    std::vector<Listener> listeners;
    if (!OpenListeners(scenario, options.port, &listeners, &error)) {
        fprintf(stderr, "chatnet: %s\n", error.c_str());
        return kExitCannotListen;
    }
    printf("chatnet: ready on port %d:", options.port);
    for (const Listener& listener : listeners) printf(" %s", listener.server->address.c_str());
    printf("\n");
    fflush(stdout);
    if (!ServeUntil(listeners, stopPipe[0], deadlineMs, &error)) {
        fprintf(stderr, "chatnet: %s\n", error.c_str());
        return kExitCannotListen;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ReadOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "chatnet: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    Scenario scenario;
    if (!ReadScenarioFile(options.scenarioPath, options.allowed, &scenario, &error)) {
        fprintf(stderr, "chatnet: %s:%s\n", options.scenarioPath.c_str(), error.c_str());
        return kExitUsage;
    }
    if (options.checkOnly) return 0;
    KeepShare(&scenario, options.shareNumber, options.shareCount);
    if (!MakeRoomForConnections(scenario, &error)) {
        fprintf(stderr, "chatnet: %s\n", error.c_str());
        return kExitCannotListen;
    }
    if (!options.transcriptPath.empty() && !OpenTranscript(options.transcriptPath)) {
        fprintf(stderr, "chatnet: cannot write the transcript %s\n", options.transcriptPath.c_str());
        return kExitUsage;
    }
    if (pipe(stopPipe) != 0) {
        perror("chatnet: pipe");
        return kExitUsage;
    }
    CatchStopSignals();
    int status = ListenAndServe(scenario, options, SteadyMs() + options.timeLimitSeconds * 1000);
    if (status != 0) return status;
    // Connection threads may still be running: leave without running destructors under them.
    FreezeTranscript();
    _exit(0);
}
