#include "visit/visit_slots.h"

#include <stdio.h>

int StartSlots(VisitSlots* slots, int atOnce, int sayShortfall) {
    int made = slots->Start(atOnce);
    if (made < atOnce && sayShortfall)
        fprintf(stderr, "opscan: could start only %d of %d visit threads\n", made, atOnce);
    return made;
}

VisitOutcome VisitOnce(VisitSlots* slots, const VisitPlan& plan, VisitRecord* record) {
    int ticket = slots->Submit(plan);
    if (ticket < 0) return ticket == kSlotsStopped ? kVisitStopped : kVisitNoSlot;
    SlotState state = slots->Await(ticket, 1);
    if (state == kSlotRunning) return kVisitStopped;  // left to run to its end, which frees nothing
    slots->Release(ticket, state == kSlotEnded ? record : nullptr);
    if (state == kSlotEnded) return kVisitDone;
    return state == kSlotNotBegun ? kVisitNoSlot : kVisitStopped;
}
