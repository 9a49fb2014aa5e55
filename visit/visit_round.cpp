#include "visit/visit_round.h"

#include <new>

#include "platform/clock.h"

uint64_t RoundDeadlineUs(unsigned maxTimeMs) { return maxTimeMs != 0 ? MonotonicUs() + maxTimeMs * uint64_t{1000} : 0; }

VisitRound::~VisitRound() {
    delete[] plans_;
    delete[] seats_;
    delete[] tickets_;
    delete[] records_;
}

int VisitRound::MakeRoom(int servers) {
    if (servers <= room_) return 1;
    delete[] plans_;
    delete[] seats_;
    delete[] tickets_;
    delete[] records_;
    plans_ = new (std::nothrow) VisitPlan[static_cast<size_t>(servers)];
    seats_ = new (std::nothrow) Seat[static_cast<size_t>(servers)];
    tickets_ = new (std::nothrow) int[static_cast<size_t>(servers)];
    records_ = new (std::nothrow) VisitRecord[static_cast<size_t>(servers)];
    room_ = plans_ != nullptr && seats_ != nullptr && tickets_ != nullptr && records_ != nullptr ? servers : 0;
    return room_ != 0;
}

void VisitRound::Begin(const ServerList& list, const VisitPlan& shared, RoundListener* listener) {
    listener_ = listener;
    // Made before the first round; made here only for a caller that did not.
    count_ = MakeRoom(list.count) ? list.count : 0;
    submitted_ = 0;
    handed_ = 0;
    for (int i = 0; i < count_; ++i) {
        seats_[i].Take(listener, i);
        plans_[i] = shared;
        plans_[i].entry = &list.entries[i];
        plans_[i].progress = &seats_[i];
        plans_[i].record = &records_[i];
    }
    SubmitMore();
}

// As many as the slots hold at once; a stop leaves the rest out (ticket
// kSlotsStopped), and the round's deadline, when no room came free by then,
// leaves them not begun (kNoRoom).
void VisitRound::SubmitMore() {
    int room = slots_->Room();
    int tracing = rings_ != nullptr && ringCount_ > 0;
    if (tracing && ringCount_ < room) room = ringCount_;
    while (submitted_ < count_ && submitted_ - handed_ < room) {
        if (tracing) plans_[submitted_].transcript = &rings_[submitted_ % ringCount_];
        tickets_[submitted_] = slots_->Submit(plans_[submitted_]);
        ++submitted_;
    }
}

// Hands on visit `index` as its ticket left it; one still running is left to
// run, one still queued after a stop is dropped. A visit not begun says so in its console text.
void VisitRound::HandOn(int index, SlotState state, int cutShort) {
    int ticket = tickets_[index];
    if (state == kSlotEnded) {
        slots_->Release(ticket, nullptr);
        listener_->EndVisit(index, records_[index]);
        if (plans_[index].transcript != nullptr) listener_->Transcribed(index, *plans_[index].transcript);
    } else if (state == kSlotNotBegun) {
        slots_->Release(ticket, nullptr);
        HandOnNotBegun(index);
    } else if (state == kSlotRunning) {
        if (!cutShort) return;
        VisitRecord record;  // the visit still fills its own
        UnfilledRecord(plans_[index], kResultInterrupted, &slots_->Marks(ticket), &record);
        listener_->EndVisit(index, record);
    } else {
        slots_->Release(ticket, nullptr);
    }
}

void VisitRound::HandOnNotBegun(int index) {
    TellNotBegun(listener_->BeginVisit(index));
    UnfilledRecord(plans_[index], kResultNotVisited, nullptr, &records_[index]);
    listener_->EndVisit(index, records_[index]);
    if (plans_[index].transcript != nullptr) {
        TranscribeNotBegun(plans_[index].transcript);
        listener_->Transcribed(index, *plans_[index].transcript);
    }
}

RoundState VisitRound::HandOnEnded() {
    while (handed_ < count_) {
        int ticket = tickets_[handed_];
        if (ticket >= 0) {
            SlotState state = slots_->Await(ticket, kAwaitAtOnce);
            if (state == kSlotQueued || state == kSlotRunning) return slots_->Stopped() ? kRoundStopped : kRoundGoing;
            HandOn(handed_, state, 0);
        } else if (ticket == kNoRoom) {
            HandOnNotBegun(handed_);
        }
        ++handed_;
        SubmitMore();
    }
    return kRoundWhole;
}

void VisitRound::AwaitNext() {
    if (handed_ < count_ && tickets_[handed_] >= 0) slots_->Await(tickets_[handed_], 0);
}

void VisitRound::HandOnAfterStop(int cutShort) {
    for (int index = handed_; index < submitted_; ++index) {
        if (tickets_[index] >= 0) HandOn(index, slots_->Await(tickets_[index], kAwaitAtOnce), cutShort);
    }
    handed_ = count_;
}

int RunRound(VisitRound* round, const ServerList& list, const VisitPlan& shared, RoundListener* listener,
             int cutShort) {
    round->Begin(list, shared, listener);
    for (;;) {
        RoundState state = round->HandOnEnded();
        if (state == kRoundWhole) return 1;
        if (state == kRoundStopped) {
            round->HandOnAfterStop(cutShort);
            return 0;
        }
        round->AwaitNext();
    }
}
