// The character's player lists on the sample record: ids added (150) and removed (151)
// as the controller and the server's answers send them, read back through the entry
// (149) and count (167) questions; no duplicates, the team held to 8 and lists 1-3 to 64,
// the custom channel list 4 read only and counted from its texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/charplayerlists.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charplayerlists_test {

using charsystest::Role;

class PlayerLists : public charsystest::SampleRecord {
protected:
    void SetUp() override {
        SampleRecord::SetUp();
        record = Make(Role::Offline);
    }
    void TearDown() override {
        record.reset();
        SampleRecord::TearDown();
    }
    bool Change(std::uint16_t sub, std::uint8_t list, std::uint32_t id, std::int32_t size = 8) {
        std::uint8_t block[8] = {};
        std::memcpy(block, &sub, 2);
        block[2] = list;
        std::memcpy(block + 4, &id, 4);
        return record->ReceiveLocalMessage(sub, size, block);
    }
    int Count(std::uint8_t list) {
        std::uint8_t block[4] = {167, 0, list, 0xEE};
        if (!record->ReceiveLocalMessage(167, sizeof block, block)) return -1;
        return block[3];
    }
    std::vector<std::uint32_t> Entries(std::uint8_t list) {
        std::vector<std::uint32_t> out;
        const int n = Count(list);
        for (int i = 0; i < n; ++i) {
            std::uint8_t block[24] = {149, 0, list, static_cast<std::uint8_t>(i)};
            EXPECT_TRUE(record->ReceiveLocalMessage(149, sizeof block, block));
            std::uint32_t id = 0;
            std::memcpy(&id, block + 8, 4);
            out.push_back(id);
        }
        return out;
    }

    std::unique_ptr<FULLCHARSYSTEM> record;
};

TEST_F(PlayerLists, IdsAreAddedOnceAndRemovedInPlace) {
    for (std::uint8_t list = 0; list < 4; ++list) {
        SCOPED_TRACE(int(list));
        EXPECT_TRUE(Change(150, list, 11));
        EXPECT_TRUE(Change(150, list, 12));
        EXPECT_TRUE(Change(150, list, 13));
        EXPECT_FALSE(Change(150, list, 12)) << "a duplicate";
        EXPECT_EQ(Entries(list), (std::vector<std::uint32_t>{11, 12, 13}));
        EXPECT_TRUE(Change(151, list, 12));
        EXPECT_FALSE(Change(151, list, 12)) << "no longer there";
        EXPECT_FALSE(Change(151, list, 99));
        EXPECT_EQ(Entries(list), (std::vector<std::uint32_t>{11, 13}));
    }
    // The lists are apart from each other.
    EXPECT_TRUE(Change(151, 2, 11));
    EXPECT_EQ(Entries(1), (std::vector<std::uint32_t>{11, 13}));
    EXPECT_EQ(Entries(2), (std::vector<std::uint32_t>{13}));
}

TEST_F(PlayerLists, TheTeamHoldsEightAndTheOtherListsSixtyFour) {
    struct Case {
        std::uint8_t list;
        std::size_t capacity;
    };
    for (const Case& c : {Case{0, 8}, Case{1, 64}, Case{2, 64}, Case{3, 64}}) {
        SCOPED_TRACE(int(c.list));
        for (std::uint32_t id = 1; id <= c.capacity; ++id) ASSERT_TRUE(Change(150, c.list, id));
        EXPECT_FALSE(Change(150, c.list, 1000)) << "full";
        EXPECT_EQ(Count(c.list), int(c.capacity));
        // A place made again takes the next one.
        EXPECT_TRUE(Change(151, c.list, 1));
        EXPECT_TRUE(Change(150, c.list, 1000));
        EXPECT_EQ(Entries(c.list).back(), 1000u);
    }
}

TEST_F(PlayerLists, TheChannelListIsReadOnlyAndCountsItsTexts) {
    // The sample names custom channels from text (600, 3) on; list 4 counts them.
    int texts = 0;
    while (texts < 32 && context.texts->GetText(static_cast<WORD>(600 + texts), 3)) ++texts;
    EXPECT_EQ(Count(4), texts);
    EXPECT_FALSE(Change(150, 4, 7));
    EXPECT_FALSE(Change(151, 4, 7));
    EXPECT_EQ(Count(4), texts);
    // Lists past 4 hold nothing and take nothing.
    EXPECT_FALSE(Change(150, 5, 7));
    EXPECT_EQ(Count(5), 0);
    std::uint8_t entry[24] = {149, 0, 9, 0};
    ASSERT_TRUE(record->ReceiveLocalMessage(149, sizeof entry, entry));
    std::uint32_t id = 0xFFFFFFFF;
    std::memcpy(&id, entry + 8, 4);
    EXPECT_EQ(id, 0u) << "out of range";
}

TEST_F(PlayerLists, AShortBlockChangesNothing) {
    EXPECT_FALSE(Change(150, 1, 5, 7));
    EXPECT_EQ(Count(1), 0);
    ASSERT_TRUE(Change(150, 1, 5));
    EXPECT_FALSE(Change(151, 1, 5, 4));
    EXPECT_EQ(Entries(1), (std::vector<std::uint32_t>{5}));
    std::uint8_t small[3] = {167, 0, 1};
    EXPECT_FALSE(record->ReceiveLocalMessage(167, sizeof small, small));
}

}  // namespace charplayerlists_test
