// For a child that a test has just forked: the child gets SIGTERM when the
// test process ends, however it ends (a SIGKILL too), so no program a test
// started outlives it. Linux only; elsewhere the test's own stop by pid is all.
#ifndef TESTS_SUPPORT_END_WITH_PARENT_H
#define TESTS_SUPPORT_END_WITH_PARENT_H

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

// Call in the child, before exec; `parent` is the test's pid from before the fork.
inline void EndWithParent(pid_t parent) {
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the test was gone before the prctl
#else
    (void)parent;
#endif
}

#endif
