/*
 * Tests the runtime's random sequence, which multiplies a 32-bit state by 214013, adds 2531011 and
 * returns 15 bits from its upper half. The state belongs to the thread and starts as if seeded
 * with 1, so tests that expect exact numbers seed first or draw in a new thread.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crt/crt.h"

namespace {

std::vector<int> Draw(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(crt::rand());
    return values;
}

TEST(Rand, FreshThreadStartsWithSeedOne) {
    std::vector<int> values;
    std::thread([&values] { values = Draw(5); }).join();  // untouched by other tests
    // From state 1 the first step gives 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41.
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Rand, SeedOneRestartsTheSequence) {
    crt::srand(1);
    EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Rand, Seed12345) {
    // 12345 * 214013 + 2531011 = 2644521496; >> 16 = 40352; & 0x7FFF = 7584, and so on.
    crt::srand(12345);
    EXPECT_EQ(Draw(5), (std::vector<int>{7584, 19164, 25795, 22125, 5828}));
}

TEST(Rand, StateWrapsAtThirtyTwoBits) {
    // 0xFFFFFFFF * 214013 + 2531011 = 2316998 (mod 2^32); >> 16 = 35.
    crt::srand(0xFFFFFFFFu);
    EXPECT_EQ(crt::rand(), 35);
}

TEST(Rand, StaysInRange) {
    crt::srand(7);
    for (int i = 0; i < 100'000; ++i) {
        const int value = crt::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, crt::RAND_MAX);
    }
    EXPECT_EQ(crt::RAND_MAX, 0x7FFF);
}

TEST(Rand, EachThreadHasItsOwnSequence) {
    crt::srand(12345);
    std::vector<int> other;
    std::thread([&other] {
        crt::srand(1);
        other = Draw(2);
    }).join();
    // Seeded with 1 on its own thread, it draws the start of that sequence.
    EXPECT_EQ(other, (std::vector<int>{41, 18467}));
    EXPECT_EQ(crt::rand(), 7584);  // the other thread's srand did not touch ours
}

}  // namespace
