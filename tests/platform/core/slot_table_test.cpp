// Handles into a slot table must never reach a value that took a removed one's place.
#include "platform/core/slot_table.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::SlotTable;

TEST(SlotTable, ReusedSlotsGetANewGenerationSoOldHandlesFindNothing) {
    SlotTable<std::string> t;
    uint32_t a = t.insert("a"), b = t.insert("b");
    uint32_t ga = t.generation(a);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(t.live(), 2u);
    ASSERT_NE(t.get(a, ga), nullptr);
    EXPECT_EQ(*t.get(a, ga), "a");

    EXPECT_TRUE(t.erase(a));
    EXPECT_FALSE(t.erase(a)) << "a removed slot cannot be removed again";
    EXPECT_EQ(t.get(a, ga), nullptr);
    EXPECT_EQ(t.at(a), nullptr);
    EXPECT_EQ(t.live(), 1u);

    uint32_t c = t.insert("c");
    EXPECT_EQ(c, a) << "the freed slot is reused";
    EXPECT_NE(t.generation(c), ga);
    EXPECT_EQ(t.get(a, ga), nullptr) << "the old handle does not reach the newcomer";
    EXPECT_EQ(*t.get(c, t.generation(c)), "c");
}

TEST(SlotTable, ZeroAndUnknownIndexesNameNothing) {
    SlotTable<int> t;
    EXPECT_EQ(t.get(0, 0), nullptr);
    EXPECT_EQ(t.get(0, 1), nullptr);
    EXPECT_EQ(t.at(7), nullptr);
    EXPECT_EQ(t.generation(7), 0u);
    EXPECT_FALSE(t.erase(0));
    uint32_t i = t.insert(5);
    EXPECT_EQ(t.get(i, 0), nullptr) << "generation 0 is never live";
}

TEST(SlotTable, ErasingDestroysTheValueAndVisitsOnlyLiveOnesInOrder) {
    SlotTable<std::shared_ptr<int>> t;
    auto tracked = std::make_shared<int>(1);
    std::weak_ptr<int> watch = tracked;
    std::vector<uint32_t> ids;
    for (int k = 0; k < 4; ++k) ids.push_back(t.insert(k == 1 ? tracked : std::make_shared<int>(k)));
    tracked.reset();
    t.erase(ids[1]);
    EXPECT_TRUE(watch.expired()) << "the removed value is destroyed at once";
    std::vector<uint32_t> seen;
    t.for_each([&](uint32_t i, std::shared_ptr<int>&) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{ids[0], ids[2], ids[3]}));
}

}  // namespace
