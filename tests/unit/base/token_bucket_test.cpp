/*
 * Checks a bucket that starts full, pays out one token per successful take and earns one per
 * period up to its capacity. The tests pass in their own time points, so nothing waits on a real
 * clock.
 */
#include "base/token_bucket.h"

#include <gtest/gtest.h>

namespace cvn::base {
namespace {

using namespace std::chrono_literals;

TEST(TokenBucket, ABurstUpToTheCapacityThenOnePerPeriod) {
    TokenBucket bucket(3, 1s);
    const TokenBucket::Clock::time_point start{100s};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(start)) << i;
    EXPECT_FALSE(bucket.take(start)) << "one past the burst";
    EXPECT_FALSE(bucket.take(start + 999ms)) << "a period not yet over";
    EXPECT_TRUE(bucket.take(start + 1s));
    EXPECT_FALSE(bucket.take(start + 1s));
    // The part of a period already waited counts: 1.5 s then 0.5 s more earn one each.
    EXPECT_TRUE(bucket.take(start + 2500ms));
    EXPECT_TRUE(bucket.take(start + 3s));
    EXPECT_FALSE(bucket.take(start + 3s));
}

TEST(TokenBucket, ALongQuietTimeRefillsOnlyToTheCapacity) {
    TokenBucket bucket(2, 1s);
    const TokenBucket::Clock::time_point start{5s};
    EXPECT_TRUE(bucket.take(start));
    EXPECT_TRUE(bucket.take(start));
    // An hour of one-second periods would earn 3600 tokens, but the capacity of 2 allows just two
    // takes at this instant.
    const auto later = start + 1h;
    EXPECT_TRUE(bucket.take(later));
    EXPECT_TRUE(bucket.take(later));
    EXPECT_FALSE(bucket.take(later));
    EXPECT_FALSE(bucket.take(start)) << "a clock that goes back earns nothing";
}

}  // namespace
}  // namespace cvn::base
