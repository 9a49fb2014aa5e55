#include "visit/visit_slots.h"

#include "platform/clock.h"

int StartSlots(VisitSlots* slots, int atOnce, int sayShortfall) {
    int made = slots->Start(atOnce);
    if (made < atOnce && sayShortfall) slots->SayShortfall(made, atOnce);
    return made;
}

VisitOutcome VisitOnce(VisitSlots* slots, const VisitPlan& plan, VisitRecord* record, VisitWanted* wanted) {
    int ticket = slots->Submit(plan);
    if (ticket < 0) return ticket == kSlotsStopped ? kVisitStopped : kVisitNoSlot;
    int cut = 0;
    SlotState state;
    for (;;) {
        int look = wanted != nullptr && !cut;
        state = slots->Await(ticket, look ? MonotonicUs() + kWantedLookMs * uint64_t{1000} : 0);
        if (state == kSlotEnded || state == kSlotNotBegun || slots->Stopped()) break;
        if (look && !wanted->Wanted()) {
            slots->Cut(ticket);
            cut = 1;
        }
    }
    if (state == kSlotRunning) return kVisitStopped;  // left to run to its end, which frees nothing
    slots->Release(ticket, state == kSlotEnded ? record : nullptr);
    if (cut) return kVisitUnwanted;
    if (state == kSlotEnded) return kVisitDone;
    return state == kSlotNotBegun ? kVisitNoSlot : kVisitStopped;
}
