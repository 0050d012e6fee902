/*
 * Checks the rounding and random helpers in Numbers. Round, Round64 and NearbyInt round halves to
 * even. When the rounded value does not fit, the integer forms give their type's minimum. They are
 * compared with std::nearbyint over fixed edge values and 20000 random multiples of 1/64. Random
 * and RandomFloat draw from a 32-bit seed that SetRandSeed sets and RandSeed reads. Each draw
 * first advances the seed and then scales the new seed.
 */
#include "platform/system/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace pv {
namespace {

TEST(Round, HalvesGoToEven)
{
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.6, 3}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
}

// Round, Round64 and NearbyInt give what the library's std::nearbyint and its
// conversion give, out of range and for signed zeros too.
TEST(Round, MatchesTheLibrarysNearbyInt)
{
    // limit is 2^52, from which every double is already an integer; big lies beyond int64's range.
    const double big = 9.3e18, limit = 4503599627370496.0;
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.49999999999999994,
                             -0.3,
                             1e-300,
                             2147483647.4,
                             2147483647.5,
                             -2147483648.5,
                             -2147483648.6,
                             3e9,
                             -3e9,
                             big,
                             -big,
                             limit - 0.5,
                             limit + 1,
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(5);
    std::vector<double> cases(std::begin(values), std::end(values));
    for (int i = 0; i < 20000; ++i)
        cases.push_back(double(int64_t(rng() % 20000001) - 10000000) / 64.0);
    auto bits = [](auto v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof v);
        return b;
    };
    for (const double v : cases) {
        const double n = std::nearbyint(v);
        // Outside int's range, and for infinity, the expected result is the type's minimum, not a
        // value clamped to the nearer bound.
        const int expected = std::fabs(n) < 2147483648.0 ? int(n) : std::numeric_limits<int>::min();
        const int64_t expected64 =
            std::fabs(n) < 9223372036854775808.0 ? int64_t(n) : std::numeric_limits<int64_t>::min();
        EXPECT_EQ(Round(v), expected) << v;
        EXPECT_EQ(Round64(v), expected64) << v;
        // Comparing bit patterns rather than values tells -0.0 from 0.0, so the sign of zero
        // results is checked too.
        EXPECT_EQ(bits(NearbyInt(v)), bits(n)) << v;
        const float f = float(v);
        EXPECT_EQ(bits(NearbyInt(f)), bits(std::nearbyint(f))) << f;
    }
}

TEST(Random, FollowsTheLinearCongruentialSequence)
{
    SetRandSeed(0);
    EXPECT_EQ(Random(100), 0); // seed 1: (1 * 100) >> 32
    EXPECT_EQ(RandSeed(), 1u);
    // From seed 1 the next seed is 1 * 134775813 + 1 = 134775814. With a range of 2^30 the draw is
    // that seed shifted right by 2.
    EXPECT_EQ(Random(1 << 30), static_cast<int32_t>((uint64_t(134775814u) << 30) >> 32));
    EXPECT_EQ(RandSeed(), 134775814u);

    SetRandSeed(0xFFFFFFFFu);
    // Unsigned arithmetic wraps modulo 2^32 like the seed. RandomFloat divides the new seed by
    // 2^32, so its result stays in [0, 1).
    const uint32_t next = 0xFFFFFFFFu * 134775813u + 1u;
    EXPECT_DOUBLE_EQ(RandomFloat(), next / 4294967296.0);

    SetRandSeed(42);
    // A zero or negative range returns 0 yet still advances the seed, which the check on RandSeed
    // below confirms.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(RandSeed(), (42u * 134775813u + 1u) * 134775813u + 1u) << "every draw advances the seed";
}

TEST(Random, StaysInRange)
{
    SetRandSeed(1969);
    for (int i = 0; i < 1000; ++i) {
        const int v = Random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        const double f = RandomFloat();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
    }
}

} // namespace
} // namespace pv
