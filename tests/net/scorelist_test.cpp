/*
 * Checks a score list that keeps entries in falling score order, through its copied-out contents.
 * Set stores given numbers, while Update changes them by one step: kind 1 raises count and score,
 * kind 2 lowers the score only. Each expected vector therefore checks order as well as values.
 */
#include "net/scorelist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScoreRow {
    DWORD id;
    int count;
    int score;
    bool operator==(const ScoreRow&) const = default;
};

// Lets a failed comparison print readable rows.
std::ostream& operator<<(std::ostream& out, const ScoreRow& row) {
    return out << "{" << row.id << ", " << row.count << ", " << row.score << "}";
}

// The count starts at -5, so a CopyOut that failed to set it would give no rows. The buffer holds
// exactly the given capacity.
std::vector<ScoreRow> ScoreRows(const SCORELIST& list, int capacity = 16) {
    std::vector<SCOREENTRY> entries(static_cast<std::size_t>(capacity));
    SCORETABLE table{capacity, -5, entries.data()};
    list.CopyOut(&table);
    std::vector<ScoreRow> rows;
    for (int i = 0; i < table.count; ++i) rows.push_back({entries[i].id, entries[i].count, entries[i].score});
    return rows;
}

TEST(ScoreListTest, SetKeepsFallingScoreOrderWithEqualScoresInArrivalOrder) {
    SCORELIST list;
    list.Set(1, 0, 5);
    list.Set(2, 0, 9);
    list.Set(3, 0, 5);
    list.Set(4, 0, -2);
    list.Set(5, 0, 9);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{2, 0, 9}, {5, 0, 9}, {1, 0, 5}, {3, 0, 5}, {4, 0, -2}}));
}

TEST(ScoreListTest, SetOnAnExistingIdDoesNotMoveIt) {
    SCORELIST list;
    list.Set(1, 1, 10);
    list.Set(2, 1, 3);
    list.Set(2, 7, 50);
    // Id 2 stays behind id 1 although 50 is above 10: Set overwrites the numbers in place without
    // sorting again.
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{1, 1, 10}, {2, 7, 50}}));
}

TEST(ScoreListTest, UpdateOfAnUnknownIdCreatesIt) {
    SCORELIST list;
    list.Set(1, 0, 0);
    list.Set(2, 0, 4);
    list.Set(3, 0, -3);
    list.Update(9, 2);
    // Id 9 starts from 0 and drops to -1, which puts it between 0 and -3.
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{2, 0, 4}, {1, 0, 0}, {9, 0, -1}, {3, 0, -3}}));
    list.Update(8, 1);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{2, 0, 4}, {8, 1, 1}, {1, 0, 0}, {9, 0, -1}, {3, 0, -3}}));
}

TEST(ScoreListTest, UpdateMovesAnEntryThatLeftItsPlace) {
    SCORELIST list;
    list.Set(1, 0, 3);
    list.Set(2, 0, 2);
    list.Set(3, 0, 2);
    list.Set(4, 0, 1);
    // Rising to an equal score is not leaving the place...
    list.Update(2, 1);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{1, 0, 3}, {2, 1, 3}, {3, 0, 2}, {4, 0, 1}}));
    // ...rising above is, and the entry goes behind the others of its new score.
    list.Update(3, 1);
    // The first step ties id 3 with the two at 3 and it stays behind them; the second makes 4 and
    // passes both.
    list.Update(3, 1);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{3, 2, 4}, {1, 0, 3}, {2, 1, 3}, {4, 0, 1}}));
    // Falling below the next one moves it down, behind every score not below its own.
    list.Update(1, 2);
    list.Update(1, 2);
    // Id 1 goes 3, 2, 1, 0: below id 2 at once, level with id 4 at 1, and last at 0.
    list.Update(1, 2);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{3, 2, 4}, {2, 1, 3}, {4, 0, 1}, {1, 0, 0}}));
    // Other kinds change nothing.
    list.Update(4, 7);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{3, 2, 4}, {2, 1, 3}, {4, 0, 1}, {1, 0, 0}}));
}

TEST(ScoreListTest, ScoresStopAtTheEndsOf16Bits) {
    SCORELIST list;
    list.Set(1, 32767, 32767);
    list.Set(2, 0, -32768);
    // Count and score are both at 32767 and stay there instead of wrapping to negative.
    list.Update(1, 1);
    list.Update(2, 2);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{1, 32767, 32767}, {2, 0, -32768}}));
}

TEST(ScoreListTest, CopyOutStopsAtTheCapacity) {
    SCORELIST list;
    for (DWORD id = 1; id <= 5; ++id) list.Set(id, 0, static_cast<std::int16_t>(id * 10));
    // Ids were added in rising score order, so the two that fit are the last two added.
    EXPECT_EQ(ScoreRows(list, 2), (std::vector<ScoreRow>{{5, 0, 50}, {4, 0, 40}}));
    EXPECT_TRUE(ScoreRows(list, 0).empty());
    // With no buffer the capacity of 4 is ignored and the count goes from 3 to 0.
    SCORETABLE none{4, 3, nullptr};
    list.CopyOut(&none);
    EXPECT_EQ(none.count, 0);
}

TEST(ScoreListTest, ClearEmptiesTheList) {
    SCORELIST list;
    list.Set(1, 1, 1);
    list.Set(2, 2, 2);
    list.Clear();
    EXPECT_TRUE(ScoreRows(list).empty());
    // The list is usable after Clear, and a new id counts from zero again.
    list.Update(3, 1);
    EXPECT_EQ(ScoreRows(list), (std::vector<ScoreRow>{{3, 1, 1}}));
}

}  // namespace
