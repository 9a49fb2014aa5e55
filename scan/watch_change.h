// Whether a server's visit tells a watcher something new.
#ifndef SCAN_WATCH_CHANGE_H
#define SCAN_WATCH_CHANGE_H

#include "scan/visit_record.h"

// Nonzero when the result differs, or the set of operator names does (in
// any order; flags, user counts and timings are no change).
int VisitChanged(const VisitRecord& was, const VisitRecord& now);

#endif
