#include "visit/process_slots.h"
#include "visit/visit_loops.h"

VisitSlots* ProcessSlots() {
    static VisitLoops loops;
    return &loops;
}
