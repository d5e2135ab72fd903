/*
 * Pins the generator's output to fixed numbers and checks how seeds set its two lags. The order of
 * draws matters, since each Next() moves the state on.
 */
#include "base/rngmultiplywithcarry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<std::uint32_t> Draw(IRandomNumberGenerator& rng, int count) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(rng.Next());
    return values;
}

TEST(RNGMultiplyWithCarry, DefaultLagsGiveTheKnownSequence) {
    std::unique_ptr<IRandomNumberGenerator> rng(RNGMultiplyWithCarry::Create());
    ASSERT_NE(rng, nullptr);
    const std::vector<std::uint32_t> values = Draw(*rng, 7);
    EXPECT_EQ(values[0], 785222896u);
    EXPECT_EQ(values[1], 2394401756u);
    EXPECT_EQ(values[2], 300942197u);
    // A logical shift of the carries would give 4009183869 here.
    EXPECT_EQ(values[6], 4009118333u);
}

TEST(RNGMultiplyWithCarry, SeedSetsBothLags) {
    RNGMultiplyWithCarry rng;
    rng.Seed(1);  // z = 1, w = 11
    // Both lags are below 65536, so their carries are zero and only the products remain:
    // 2422800384 + 198000 = 2422998384.
    EXPECT_EQ(rng.Next(), (36969u << 16) + 11u * 18000u);
}

TEST(RNGMultiplyWithCarry, NegativeLagsCarryWithTheirSign) {
    // z = w = 0x80000000: each carry is the arithmetic shift 0xFFFF8000, not 0x8000.
    RNGMultiplyWithCarry rng;
    rng.Seed(0x80000000u);
    // The low halves are zero, so both lags become 0xFFFF8000. The sum 0x80000000 + 0xFFFF8000
    // wraps to 0x7FFF8000; unsigned carries would give 0x80008000.
    EXPECT_EQ(rng.Next(), 0x7FFF8000u);
}

TEST(RNGMultiplyWithCarry, SeedZeroRestartsTheDefaultSequence) {
    RNGMultiplyWithCarry fresh;
    RNGMultiplyWithCarry seeded;
    Draw(seeded, 5);  // move it away from the start first
    // Two zero lags would yield zeros for ever, so seed 0 has to mean the defaults.
    seeded.Seed(0);
    EXPECT_EQ(Draw(seeded, 20), Draw(fresh, 20));
}

TEST(RNGMultiplyWithCarry, SameSeedRepeatsTheSequence) {
    RNGMultiplyWithCarry rng;
    rng.Seed(123456789u);
    const std::vector<std::uint32_t> first = Draw(rng, 50);
    rng.Seed(123456789u);
    EXPECT_EQ(Draw(rng, 50), first);

    rng.Seed(123456790u);
    EXPECT_NE(Draw(rng, 50), first);
}

}  // namespace
