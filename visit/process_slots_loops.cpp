#include "visit/process_slots.h"

#include <atomic>

#include "visit/visit_loops.h"
#include "visit/visit_threads.h"

namespace {

// The loops, or, when not even one loop's watch can be opened (no
// descriptor left for it), the threads, whose visits then say what fails.
class LoopsOrThreads : public VisitSlots {
public:
    int Start(int atOnce) override {
        int made = loops_.Start(atOnce);
        if (made == 0) {
            loops_.End();
            chosen_.store(&threads_);
            made = threads_.Start(atOnce);
        }
        return made;
    }
    void Prepare(int atOnce) override { loops_.Prepare(atOnce); }
    void SayShortfall(int made, int asked) override { chosen_.load()->SayShortfall(made, asked); }
    int Submit(const VisitPlan& plan) override { return chosen_.load()->Submit(plan); }
    int Room() const override { return chosen_.load()->Room(); }
    SlotState Await(int ticket, uint64_t untilUs) override { return chosen_.load()->Await(ticket, untilUs); }
    void Cut(int ticket) override { chosen_.load()->Cut(ticket); }
    const VisitMarks& Marks(int ticket) override { return chosen_.load()->Marks(ticket); }
    void Release(int ticket, VisitRecord* record) override { chosen_.load()->Release(ticket, record); }
    void Stop() override { chosen_.load()->Stop(); }
    int Stopped() override { return chosen_.load()->Stopped(); }
    void End() override { chosen_.load()->End(); }

private:
    VisitLoops loops_;
    VisitThreads threads_;
    std::atomic<VisitSlots*> chosen_{&loops_};  // set once, before any visit
};

}  // namespace

VisitSlots* ProcessSlots() {
    static LoopsOrThreads slots;
    return &slots;
}
