/*
 * Works on the soft limit for open descriptors: raises it, counts what is open below a number, and
 * enlarges the descriptor table within it.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/descriptor_limit.h"

namespace {

int AsInt(rlim_t value) { return value == RLIM_INFINITY || value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

int RaiseDescriptorLimit(int wanted) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t target = wanted > 0 ? static_cast<rlim_t>(wanted) : 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        rlimit raised = limit;
        // Wanting 5000 under a hard limit of 4096 asks for 4096; if setrlimit refuses, the old
        // limit is returned.
        raised.rlim_cur = limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max ? limit.rlim_max : target;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return AsInt(limit.rlim_cur);
}

int DescriptorsOpen(int below) {
    int open = 0;
    for (int fd = 0; fd < below; ++fd) open += fcntl(fd, F_GETFD) != -1;
    return open;
}

// A duplicate at the highest number wanted makes the table that large at
// once; closed again, the table keeps its size.
void ReserveDescriptors(int count) {
    // Asking for 0 raises nothing and just reads the limit.
    int limit = RaiseDescriptorLimit(0);
    int highest = (count < limit ? count : limit) - 1;
    // Whichever standard descriptor is open serves as the source, so a closed one is passed over.
    for (int open = 0; open <= 2 && highest > open; ++open) {
        int copy = fcntl(open, F_DUPFD_CLOEXEC, highest);
        if (copy < 0) continue;
        close(copy);
        return;
    }
}
