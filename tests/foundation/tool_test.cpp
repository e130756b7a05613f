/*
 * Checks the random helpers by their properties instead of fixed outputs: lengths, ranges, even
 * spread, text form and repetition. The numbers come from the current engine context, whose fixed
 * test seed makes each run draw the same sequence, so the statistical tolerances cannot fail by
 * chance from run to run. A second context built with the same options starts that sequence again,
 * which is how the repeat tests compare two runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <set>

#include "foundation/random_x.hpp"
#include "foundation/tool.hpp"
#include "support/test_context.hpp"

using namespace Velmora::ToolUtil;

namespace {

class ToolTest : public testing_support::EngineTest {};

TEST_F(ToolTest, RandomTheNumSmallAndInvalidLengths) {
    EXPECT_TRUE(Tool::RandomTheNum(0).empty());
    EXPECT_EQ(Tool::RandomTheNum(1), std::vector<int>{0});
    platform::QuietLog quiet;
    // A negative length gives an empty list as zero does, but it also leaves one log entry.
    EXPECT_TRUE(Tool::RandomTheNum(-4).empty());
    EXPECT_EQ(log_count("negative length -4"), 1u);
}

TEST_F(ToolTest, RandomTheNumIsAPermutation) {
    for (int n : {2, 7, 100}) {
        auto v = Tool::RandomTheNum(n);
        // Sorting a copy must give exactly 0 to n-1; a duplicate, a gap or a value out of range
        // would all show up as a difference.
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> expected(static_cast<size_t>(n));
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(sorted, expected) << "n=" << n;
    }
}

TEST_F(ToolTest, RandomTheNumIsUniformOverPermutations) {
    // 6 permutations of 3 elements, 6000 draws with the fixture's fixed seed: each near 1000
    // (standard deviation about 29; a biased shuffle such as "swap with any index" gives
    // counts of 890–1110 at best, and a missing swap leaves permutations at 0).
    std::map<std::vector<int>, int> counts;
    for (int i = 0; i < 6000; ++i) ++counts[Tool::RandomTheNum(3)];
    // An order that never came up has no entry in the map, so the loop below could not notice it.
    // This count has to come first.
    ASSERT_EQ(counts.size(), 6u);
    for (auto& [perm, n] : counts) EXPECT_NEAR(n, 1000, 120) << perm[0] << perm[1] << perm[2];
    // Every value reaches every position of a longer array evenly.
    std::vector<std::vector<int>> at(5, std::vector<int>(5));
    for (int i = 0; i < 5000; ++i) {
        auto v = Tool::RandomTheNum(5);
        // at[p][x] counts how often value x landed on position p; 5000 draws over 5 values make
        // 1000 expected per cell.
        for (size_t p = 0; p < 5; ++p) ++at[p][static_cast<size_t>(v[p])];
    }
    for (auto& row : at)
        for (int n : row) EXPECT_NEAR(n, 1000, 130);
}

TEST_F(ToolTest, RandomTheNumRepeatsUnderTheSameSeed) {
    auto first = Tool::RandomTheNum(20);
    // Made after the first draw, so that both lists start from the beginning of the same sequence.
    platform::AppContext again(testing_support::test_options({}));
    EXPECT_EQ(Tool::RandomTheNum(20), first);
}

TEST_F(ToolTest, NextDoubleIsInRangeVariesAndRepeatsUnderTheSameSeed) {
    std::vector<double> draws;
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        double d = RandomX::NextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        draws.push_back(d);
        sum += d;
    }
    // The mean of 10000 even draws has a standard deviation of about 0.003, so 0.02 leaves ample
    // room.
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
    EXPECT_GT(std::set<double>(draws.begin(), draws.end()).size(), 9990u) << "every call draws anew";
    int below_tenth = static_cast<int>(std::count_if(draws.begin(), draws.end(), [](double d) { return d < 0.1; }));
    EXPECT_NEAR(below_tenth, 1000, 120);
    platform::AppContext again(testing_support::test_options({}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomX::NextDouble(), draws[static_cast<size_t>(i)]);
}

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with lower-case hex digits and y one of 8, 9, a, b.
bool is_v4_guid(const std::string& g) {
    // The length is checked first, so the fixed indexes 14 and 19 below are in range.
    if (g.size() != 36) return false;
    for (size_t i = 0; i < g.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Rejects both a missing dash and a dash in a wrong place.
        if (dash != (g[i] == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(g[i]))) return false;
        // isxdigit accepts upper-case digits too, so they need a check of their own.
        if (!dash && std::isupper(static_cast<unsigned char>(g[i]))) return false;
    }
    return g[14] == '4' && std::string_view("89ab").find(g[19]) != std::string_view::npos;
}

TEST_F(ToolTest, NewGuidHasTheVersionFourForm) {
    EXPECT_FALSE(is_v4_guid("00000000-0000-0000-0000-000000000000"));
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string g = RandomX::NewGuid();
        EXPECT_TRUE(is_v4_guid(g)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
