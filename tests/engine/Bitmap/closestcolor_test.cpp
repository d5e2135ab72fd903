#include "engine/Bitmap/closestcolor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Entries = std::array<std::uint8_t, 256 * 3>;

void Set(Entries& e, int index, int r, int g, int b) {
    e[index * 3] = static_cast<std::uint8_t>(r);
    e[index * 3 + 1] = static_cast<std::uint8_t>(g);
    e[index * 3 + 2] = static_cast<std::uint8_t>(b);
}

// Destroys the single lookup at the end of a test, even when an assertion fails.
struct Lookup {
    explicit Lookup(const Entries& e) : p(ClosestColor_Create(e.data())) {}
    ~Lookup() { ClosestColor_Destroy(p); }
    ClosestColor* p;
};

// Distinct colours, all of them near black, so a query elsewhere has an empty cell.
Entries DarkRamp() {
    Entries e{};
    for (int i = 0; i < 256; ++i) Set(e, i, i % 16, (i / 16) % 16, 0);
    return e;
}

TEST(ClosestColor, ExactEntryIsFoundAndAnswersAreCached) {
    Entries e = DarkRamp();
    Set(e, 17, 200, 100, 50);
    Lookup lookup(e);
    ASSERT_NE(lookup.p, nullptr);
    EXPECT_EQ(ClosestColor_Find(200, 100, 50, lookup.p), 17);
    const int nearby = ClosestColor_Find(201, 101, 51, lookup.p);
    EXPECT_EQ(nearby, 17);

    // Entries are kept by reference: after they change, only cached answers still say 17.
    Set(e, 17, 0, 0, 0);
    Set(e, 40, 201, 101, 51);
    EXPECT_EQ(ClosestColor_Find(200, 100, 50, lookup.p), 17);
    EXPECT_EQ(ClosestColor_Find(201, 101, 51, lookup.p), 17);
}

TEST(ClosestColor, RepeatedColourAnswersTheLastEntry) {
    Entries e = DarkRamp();
    Set(e, 5, 120, 130, 140);
    Set(e, 9, 120, 130, 140);
    Lookup lookup(e);
    ASSERT_NE(lookup.p, nullptr);
    EXPECT_EQ(ClosestColor_Find(120, 130, 140, lookup.p), 9);
}

TEST(ClosestColor, FarColourSearchesAllEntriesAndTiesGoToTheLowestIndex) {
    Entries e{};  // all black, 40200 away from the query
    Set(e, 30, 200, 10, 110);
    Set(e, 40, 200, 110, 10);  // as far as entry 30, in another cell
    Set(e, 50, 200, 10, 110);
    Lookup lookup(e);
    ASSERT_NE(lookup.p, nullptr);
    EXPECT_EQ(ClosestColor_Find(200, 10, 10, lookup.p), 30);
}

TEST(ClosestColor, CellCandidatesTieToTheEntryRegisteredLast) {
    Entries e = DarkRamp();
    Set(e, 3, 98, 100, 100);
    Set(e, 7, 102, 100, 100);
    Set(e, 8, 110, 100, 100);
    Lookup lookup(e);
    ASSERT_NE(lookup.p, nullptr);
    struct Case {
        int r, g, b, expected;
    };
    // (100,100,100) is equally far from 3 and 7; both share its cell, and 7 was registered last.
    for (const Case& c : {Case{100, 100, 100, 7}, Case{99, 100, 100, 3}, Case{108, 101, 100, 8},
                          Case{97, 100, 101, 3}}) {
        EXPECT_EQ(ClosestColor_Find(c.r, c.g, c.b, lookup.p), c.expected) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ClosestColor, ChannelsOutsideTheByteRangeAreClamped) {
    Entries e = DarkRamp();
    Set(e, 200, 0, 255, 0);
    Set(e, 201, 255, 255, 255);
    Lookup lookup(e);
    ASSERT_NE(lookup.p, nullptr);
    EXPECT_EQ(ClosestColor_Find(-40, 900, -1, lookup.p), 200);
    EXPECT_EQ(ClosestColor_Find(1000, 1000, 1000, lookup.p), 201);
}

TEST(ClosestColor, WorksWithAndWithoutStartedPoolsAndAgainAfterDestroy) {
    Entries e = DarkRamp();
    Set(e, 99, 60, 180, 240);
    for (int started = 0; started < 2; ++started) {
        if (started) ClosestColor_Start();
        for (int round = 0; round < 3; ++round) {
            Lookup lookup(e);
            ASSERT_NE(lookup.p, nullptr);
            EXPECT_EQ(ClosestColor_Find(60, 180, 240, lookup.p), 99);
            EXPECT_EQ(ClosestColor_Find(61, 181, 239, lookup.p), 99);
        }
        if (started) ClosestColor_Stop();
    }
    ClosestColor_Stop();  // unbalanced: ignored
    Lookup after(e);
    ASSERT_NE(after.p, nullptr);
    EXPECT_EQ(ClosestColor_Find(60, 180, 240, after.p), 99);
}

TEST(ClosestColor, NullArgumentsAreHarmless) {
    EXPECT_EQ(ClosestColor_Create(nullptr), nullptr);
    EXPECT_EQ(ClosestColor_Find(1, 2, 3, nullptr), 0);
    ClosestColor_Destroy(nullptr);
}

}  // namespace
