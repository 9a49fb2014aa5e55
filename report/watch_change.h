// Whether a server's visit tells a watcher something new.
#ifndef REPORT_WATCH_CHANGE_H
#define REPORT_WATCH_CHANGE_H

#include "visit/record.h"

// Nonzero when the result differs, or the set of operator names does (in
// any order; flags, user counts and timings are no change).
int VisitChanged(const VisitRecord& was, const VisitRecord& now);

#endif
