// The factories' type-id lists: what is handed to the registry, and the lists refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gamebase/typeidlist.h"

namespace {

// Makes ids from 1000 upward plus the terminator, so the vector is one longer than the entry
// count: 499 entries give 1000 to 1498 in 500 elements.
std::vector<std::int32_t> typeidlist_test_List(std::int32_t entries) {
    std::vector<std::int32_t> list;
    for (std::int32_t i = 0; i < entries; ++i) list.push_back(1000 + i);
    list.push_back(TYPEIDLIST_END);
    return list;
}

TEST(TypeIdList, TheIdsBeforeTheTerminatorAreCopied) {
    // The 9 behind the terminator must be neither counted nor copied.
    const std::int32_t list[] = {5, 3, 65536, TYPEIDLIST_END, 9};
    // A negative start value cannot be mistaken for a count the call has written.
    std::int32_t count = -7;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(CopyTypeIdList(list, count, ids));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(ids.get(), ids.get() + 3), (std::vector<std::int32_t>{5, 3, 65536}));
    EXPECT_NE(ids.get(), list) << "a copy the caller frees";

    // Count still holds 3 from the first call, so the 0 below proves that an empty list is
    // accepted and written.
    const std::int32_t empty[] = {TYPEIDLIST_END};
    ASSERT_TRUE(CopyTypeIdList(empty, count, ids));
    EXPECT_EQ(count, 0);
}

TEST(TypeIdList, FiveHundredEntriesOrMoreAreRefused) {
    struct Case {
        std::int32_t entries;
        bool listed;
    };
    for (const Case c : {Case{498, true}, Case{499, true}, Case{500, false}, Case{501, false}, Case{1200, false}}) {
        const std::vector<std::int32_t> list = typeidlist_test_List(c.entries);
        std::int32_t count = -7;
        std::unique_ptr<std::int32_t[]> ids;
        EXPECT_EQ(CopyTypeIdList(list, count, ids), c.listed) << c.entries;
        if (c.listed) {
            EXPECT_EQ(count, c.entries);
            // The last id shows the copy is complete: for 499 entries, index 498 holds 1498.
            EXPECT_EQ(ids[static_cast<std::size_t>(c.entries) - 1], 1000 + c.entries - 1);
        } else {
            EXPECT_EQ(count, -7) << "untouched";
            EXPECT_EQ(ids, nullptr);
        }
    }
}

TEST(TypeIdList, AListWithoutItsTerminatorIsRefused) {
    const std::int32_t list[] = {1, 2, 3};
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    EXPECT_FALSE(CopyTypeIdList(list, count, ids));
    // An empty span has no terminator either, so it is refused, unlike the list holding the
    // terminator alone.
    EXPECT_FALSE(CopyTypeIdList({}, count, ids));
}

}  // namespace
