/*
 * Pins down the limits of each kind of random draw: a float range includes both ends, a draw below
 * a total stays under it, an int range leaves out its max, and equal seeds replay equal sequences.
 * Each test seeds its own generator with a fixed number, so a failure repeats exactly and no test
 * shifts the draws of another.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "platform/services.hpp"

namespace cp {
namespace {

constexpr int kDraws = 200'000;

TEST(RandomTest, FloatRangeStaysInsideBothEnds) {
    struct Case {
        float min, max;
    };
    // The full float range is the hard case: max - min overflows to infinity, so a plain min + t *
    // (max - min) would leave the bounds. The last case gives its ends reversed, hence the sorted
    // lo and hi.
    for (const Case c : {Case{-2.5f, 7.25f}, Case{0.0f, 1.0f}, Case{-FLT_MAX, FLT_MAX}, Case{1e-30f, 2e-30f},
                         Case{7.25f, -2.5f}}) {
        Random random(1);
        const float lo = std::fmin(c.min, c.max), hi = std::fmax(c.min, c.max);
        for (int i = 0; i < kDraws; ++i) {
            const float v = random.range(c.min, c.max);
            ASSERT_TRUE(v >= lo && v <= hi) << v << " outside [" << lo << ", " << hi << "]";
        }
    }
}

TEST(RandomTest, FloatRangeReachesBothEndsOfANarrowRange) {
    // One float wide: only the two ends exist, so an excluded max would show.
    Random random(2);
    const float lo = 1.0f, hi = std::nextafter(1.0f, 2.0f);
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(random.range(lo, hi));
    EXPECT_EQ(seen, (std::set<float>{lo, hi}));
    EXPECT_EQ(random.range(3.5f, 3.5f), 3.5f);
}

TEST(RandomTest, BelowStaysStrictlyBelowTotal) {
    for (const float total : {1.0f, 0.001f, 123456.0f, FLT_MAX, FLT_MIN}) {
        Random random(3);
        for (int i = 0; i < kDraws; ++i) {
            const float v = random.below(total);
            ASSERT_TRUE(v >= 0.0f && v < total) << v << " for total " << total;
        }
    }
}

TEST(RandomTest, BelowATinyTotalGivesOnlyTheValuesUnderIt) {
    const float step = std::numeric_limits<float>::denorm_min();
    Random random(4);
    std::set<float> seen;
    // Results this small have no room for rounding: a draw rounded up to the total would add 3 *
    // step as a fourth member.
    for (int i = 0; i < 10'000; ++i) seen.insert(random.below(3 * step));
    EXPECT_EQ(seen, (std::set<float>{0.0f, step, 2 * step}));
    EXPECT_EQ(random.below(step), 0.0f);
}

TEST(RandomTest, BelowAnEmptyOrBadTotalIsZero) {
    Random random(5);
    EXPECT_EQ(random.below(0.0f), 0.0f);
    EXPECT_EQ(random.below(-4.0f), 0.0f);
    // NaN compares false with everything, so a guard written as total <= 0 would let it through.
    EXPECT_EQ(random.below(NAN), 0.0f);
}

TEST(RandomTest, IntRangeReachesMinAndMaxMinusOneButNeverMax) {
    Random random(6);
    std::map<int, int> counts;
    // The span 7 - (-3) gives ten values, -3 to 6, so each expects 10,000 draws. The standard
    // deviation is about 95, which puts the tolerance of 600 beyond six of them.
    for (int i = 0; i < 100'000; ++i) ++counts[random.range(-3, 7)];
    ASSERT_EQ(counts.size(), 10u);
    EXPECT_EQ(counts.begin()->first, -3);
    EXPECT_EQ(counts.rbegin()->first, 6);
    // Each value near a tenth: catches a skewed mapping, not a statistical test.
    for (const auto& [value, count] : counts) EXPECT_NEAR(count, 10'000, 600) << value;
}

TEST(RandomTest, IntRangeEdges) {
    Random random(7);
    EXPECT_EQ(random.range(5, 5), 5);
    EXPECT_EQ(random.range(5, 2), 5);
    EXPECT_EQ(random.range(5, 6), 5);
    for (int i = 0; i < 10'000; ++i) {
        // This span is 2^32 - 1, which overflows an int; the width has to be computed in an
        // unsigned or wider type.
        const int v = random.range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        const int w = random.range(INT_MAX - 1, INT_MAX);
        ASSERT_EQ(w, INT_MAX - 1);
    }
}

TEST(RandomTest, SameSeedSameSequence) {
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a.range(0, 1000), b.range(0, 1000));
        ASSERT_EQ(a.range(0.0f, 1.0f), b.range(0.0f, 1.0f));
        ASSERT_EQ(a.below(10.0f), b.below(10.0f));
    }
    a.seed(9);
    b.seed(9);
    EXPECT_EQ(a.range(0, 1 << 30), b.range(0, 1 << 30));
}

}  // namespace
}  // namespace cp
