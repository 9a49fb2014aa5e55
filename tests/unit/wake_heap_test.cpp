// The wake times of many slots: after any mix of settings, moves and
// removals, the earliest is the one a plain table says, and taking the
// earliest away again and again gives every time in order.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "chat/wake_heap.h"

namespace {

const int kSlots = 97;
const int kChanges = 20000;

TEST(WakeHeap, TheEarliestIsAlwaysTheLeastTimeSet) {
    WakeHeap heap;
    ASSERT_EQ(1, heap.Open(kSlots));
    EXPECT_EQ(-1, heap.Earliest());
    std::map<int, uint64_t> times;  // the reference: every slot with a time
    std::mt19937 random(34);        // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed, so that a failure repeats
    for (int change = 0; change < kChanges; ++change) {
        int slot = static_cast<int>(random() % kSlots);
        // A third of the changes take a slot's time away; few times are unique, so ties are tried too.
        uint64_t wakeUs = random() % 3 == 0 ? 0 : 1 + random() % 500;
        heap.Set(slot, wakeUs);
        if (wakeUs == 0) {
            times.erase(slot);
        } else {
            times[slot] = wakeUs;
        }
        int earliest = heap.Earliest();
        if (times.empty()) {
            ASSERT_EQ(-1, earliest) << "change " << change;
            continue;
        }
        uint64_t least = UINT64_MAX;
        for (const auto& entry : times) least = std::min(least, entry.second);
        ASSERT_GE(earliest, 0) << "change " << change;
        ASSERT_EQ(least, heap.WakeOf(earliest)) << "change " << change;
        ASSERT_EQ(times[earliest], heap.WakeOf(earliest)) << "change " << change;
        if (change % 1000 != 999) continue;
        uint64_t last = 0;
        for (int first; (first = heap.Earliest()) >= 0; times.erase(first)) {
            ASSERT_LE(last, heap.WakeOf(first)) << "change " << change;
            last = heap.WakeOf(first);
            heap.Set(first, 0);
        }
        ASSERT_TRUE(times.empty()) << "change " << change;
    }
}

}  // namespace
