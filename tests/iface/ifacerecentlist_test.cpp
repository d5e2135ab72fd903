// The recent list: direct-chat partners and recent chat texts, newest first, the same
// entry refreshed in place of a copy, old entries gone after the lifetime.
#include "iface/ifacerecentlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ifacerecentlisttest {

// The list from first to last as "name:key:id" words.
std::vector<std::string> Order(const IFACERECENTLIST& list) {
    std::vector<std::string> out;
    for (IFACERECENTLISTENTRY* e = list.Next(nullptr); e; e = list.Next(e)) {
        const char* name = IFACERECENTLIST::GetName(e);
        out.push_back(std::string(name ? name : "-") + ":" + std::to_string(IFACERECENTLIST::GetKey(e)) + ":" +
                      std::to_string(IFACERECENTLIST::GetId(e)));
    }
    return out;
}

using Words = std::vector<std::string>;

TEST(IfaceRecentList, TheSameNameInOtherCaseIsRefreshedAndMovesFirst) {
    IFACERECENTLIST list(20.0f);
    list.Add(1.0f, 7, "Rika", 0);
    list.Add(2.0f, 8, "Tomas", 0);
    list.Add(3.0f, 7, "rIKA", 0);
    EXPECT_EQ(Order(list), (Words{"Rika:7:0", "Tomas:8:0"}));
    EXPECT_FLOAT_EQ(list.Next(nullptr)->timeStamp, 3.0f);
    EXPECT_EQ(list.Next(nullptr)->nameSize, 5);

    // Another id, or another key, is another entry.
    list.Add(4.0f, 7, "Rika", 1);
    list.Add(5.0f, 9, "Rika", 0);
    EXPECT_EQ(Order(list), (Words{"Rika:9:0", "Rika:7:1", "Rika:7:0", "Tomas:8:0"}));
    // A name that only starts alike is another name.
    list.Add(6.0f, 8, "Tom", 0);
    EXPECT_EQ(list.Count(), 5u);
}

TEST(IfaceRecentList, EntriesExpireMoreThanTheLifetimeAwayEitherWay) {
    struct Case {
        float lifetime;
        float now;
        bool kept;
    };
    const Case cases[] = {
        {20.0f, 120.0f, true}, {20.0f, 120.5f, false}, {20.0f, 80.0f, true},  {20.0f, 79.5f, false},
        {20.0f, 100.0f, true}, {0.0f, 1.0e6f, true},   {0.005f, 500.0f, true}, {10.0f, 111.0f, false},
    };
    for (const Case& c : cases) {
        IFACERECENTLIST list(c.lifetime);
        list.Add(100.0f, 7, "Rika", 0);
        list.Add(c.now, 8, "Tomas", 0);  // stamped now: never expires
        list.RemoveExpired(c.now);
        EXPECT_EQ(Order(list), c.kept ? (Words{"Tomas:8:0", "Rika:7:0"}) : (Words{"Tomas:8:0"}))
            << "lifetime " << c.lifetime << " now " << c.now;
    }
}

TEST(IfaceRecentList, NextWalksNewestFirstAndAnswersNoneForAnEntryNotInTheList) {
    IFACERECENTLIST list(20.0f);
    EXPECT_EQ(list.Next(nullptr), nullptr);
    list.Add(10.0f, 1, "Third", 0);
    list.Add(11.0f, 2, "Second", 0);
    list.Add(12.0f, 3, "Newest", 0);
    IFACERECENTLISTENTRY* newest = list.Next(nullptr);
    IFACERECENTLISTENTRY* second = list.Next(newest);
    IFACERECENTLISTENTRY* third = list.Next(second);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(IFACERECENTLIST::GetName(newest), "Newest");
    EXPECT_STREQ(IFACERECENTLIST::GetName(second), "Second");
    EXPECT_STREQ(IFACERECENTLIST::GetName(third), "Third");
    EXPECT_EQ(list.Next(third), nullptr);

    IFACERECENTLIST other(20.0f);
    other.Add(10.0f, 1, "Third", 0);
    EXPECT_EQ(list.Next(other.Next(nullptr)), nullptr) << "an equal entry of another list";

    // The oldest expires; the pointer a caller kept is only compared, never read.
    list.RemoveExpired(30.5f);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Next(third), nullptr);
    EXPECT_EQ(list.Next(second), nullptr) << "second is now the last";
    list.Clear();
    EXPECT_EQ(list.Next(newest), nullptr);
    EXPECT_EQ(list.Next(nullptr), nullptr);
}

TEST(IfaceRecentList, AddGroupedKeepsTheEntriesOfOneKeyTogether) {
    IFACERECENTLIST list(10.0f);
    list.AddGrouped(1.0f, 5, "A", 0);
    list.AddGrouped(2.0f, 5, "B", 0);
    list.AddGrouped(3.0f, 9, "C", 0);
    EXPECT_EQ(Order(list), (Words{"C:9:0", "A:5:0", "B:5:0"}));
    list.AddGrouped(4.0f, 9, "D", 0);
    EXPECT_EQ(Order(list), (Words{"C:9:0", "D:9:0", "A:5:0", "B:5:0"}));
    // The same entry moves to the end of its run with its new stamp.
    list.AddGrouped(5.0f, 5, "a", 0);
    EXPECT_EQ(Order(list), (Words{"C:9:0", "D:9:0", "B:5:0", "A:5:0"}));
    // Only the first run of a key grows.
    list.Add(6.0f, 5, "E", 0);
    list.AddGrouped(7.0f, 5, "F", 0);
    EXPECT_EQ(Order(list), (Words{"E:5:0", "F:5:0", "C:9:0", "D:9:0", "B:5:0", "A:5:0"}));
}

TEST(IfaceRecentList, ANullNameIsNoneAndTheAccessorsOfNoEntryAnswerZero) {
    IFACERECENTLIST list(20.0f);
    list.Add(1.0f, 3, nullptr, 0);
    list.Add(2.0f, 3, nullptr, 0);
    list.Add(3.0f, 3, "", 0);
    EXPECT_EQ(Order(list), (Words{":3:0", "-:3:0"}));
    IFACERECENTLISTENTRY* last = list.Next(list.Next(nullptr));
    EXPECT_EQ(IFACERECENTLIST::GetName(last), nullptr);
    EXPECT_EQ(last->nameSize, 0);
    EXPECT_FLOAT_EQ(last->timeStamp, 2.0f);
    EXPECT_EQ(IFACERECENTLIST::GetKey(nullptr), 0);
    EXPECT_EQ(IFACERECENTLIST::GetId(nullptr), 0);
    EXPECT_EQ(IFACERECENTLIST::GetName(nullptr), nullptr);
}

}  // namespace ifacerecentlisttest
