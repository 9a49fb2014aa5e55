#include "visit/process_slots.h"
#include "visit/visit_threads.h"

VisitSlots* ProcessSlots() {
    static VisitThreads threads;
    return &threads;
}
