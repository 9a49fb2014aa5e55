// The first error wins: what fails after it mostly follows from it and says
// nothing new, so every place that keeps an error code keeps the first.
#ifndef PLATFORM_FIRST_ERROR_H
#define PLATFORM_FIRST_ERROR_H

#include <errno.h>

// Keeps `error` in *slot unless an error is there already; a failure that
// left no code of its own is kept as EIO. Returns 1 when this one was kept.
inline int KeepFirstError(int* slot, int error) {
    if (*slot != 0) return 0;
    *slot = error != 0 ? error : EIO;
    return 1;
}

#endif
