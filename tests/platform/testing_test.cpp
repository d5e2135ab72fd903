#include <set>

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

TEST(RandomSource, TheSeamReplacesTheRealSource) {
    std::uint32_t next = 10;
    platform::testing::SetRandomSource([&next] { return next++; });
    EXPECT_EQ(platform::RandomU32(), 10u);
    EXPECT_EQ(platform::RandomU32(), 11u);
    platform::testing::SetRandomSource(nullptr);
    EXPECT_EQ(next, 12u);
}

TEST(RandomSource, RealSourceVaries) {
    platform::testing::SetRandomSource(nullptr);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 8; ++i) seen.insert(platform::RandomU32());
    // Eight draws from 2^32 values that collapse to one or two would be no entropy at all.
    EXPECT_GT(seen.size(), 2u);
}

}  // namespace
