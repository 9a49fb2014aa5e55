// The slots this build runs visits on, one set for the process: a few
// loops of many visits each where the socket watch is (Linux), a thread per
// visit elsewhere.
#ifndef VISIT_PROCESS_SLOTS_H
#define VISIT_PROCESS_SLOTS_H

#include "visit/visit_slots.h"

VisitSlots* ProcessSlots();

#endif
