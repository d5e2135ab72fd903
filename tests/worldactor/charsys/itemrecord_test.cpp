// Item records on their bytes: what a record read from outside keeps and drops, the
// edits in place, stacks, contents, special entries, the creation rolls and writing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/hostcontext.h"
#include "tests/support/itemrecords.h"
#include "tests/worldactor/charsys/itemrecorddefs.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/csrandom.h"

// A namespace of its own: the tests of this folder share unity batches.
namespace itemrecord_test {

using namespace itemrecorddefs;
using Bytes = std::vector<std::uint8_t>;

// Every question an item answers, so a parse that left a bad offset shows under the
// address sanitizer here rather than later in a window.
void itemrecord_test_AskEverything(const CS_ITEMDATA& item) {
    // The answers are added up so that each getter really runs and its result is used. The value
    // of the sum has no meaning; it is only checked at the end for not being negative.
    std::int64_t sum = item.GetType() + item.GetLoad() + item.GetConditionCount() + item.GetModBits() +
                       item.GetSlotsUsed() + item.GetSlotCapacity() + item.HasTag() + item.GetTag() +
                       item.GetContentCount() + item.HasStackCount() + item.GetStackCount() + item.IsStackable() +
                       item.GetGrade() + item.GetQualityLimit() + item.HasOnlyGuid() + item.CheckQualityCap();
    // Index -1 is outside every list, and the upper indices run past the end of the short ones.
    // Each of the three getters must answer these without reading outside the item's bytes.
    for (std::int32_t i = -1; i < 10; ++i) sum += item.GetCondition(i) + item.GetSlotItem(i) + item.GetContentType(i);
    // Byte 1 of an entry is its whole length, with the kind and the length byte counted in.
    // Reading from 0 up to that length therefore touches exactly the entry, and a length that
    // reaches too far shows as an overrun.
    for (int kind = 0; kind < 256; ++kind)
        if (const std::uint8_t* entry = item.FindSpecial(static_cast<std::uint8_t>(kind)))
            for (int b = 0; b < entry[1]; ++b) sum += entry[b];
    for (std::int32_t i = 0; i < item.GetContentCount(); ++i) {
        // The call builds a new item from the nested bytes and the caller has to free it, hence
        // the DeleteItemData below. The recursion ends because the contents of an inner item lie
        // within one entry of the outer one.
        CS_ITEMDATA* inner = item.CreateContentItem(i);
        EXPECT_NE(inner, nullptr) << "a content entry the parser kept reads";
        if (inner) itemrecord_test_AskEverything(*inner);
        DeleteItemData(inner);
    }
    // The array stays unset when GetGuid returns false, so it is read only after a true answer.
    std::uint32_t guid[3];
    if (item.GetGuid(guid)) sum += guid[0];
    const CS_ITEMCOLOR colour = item.GetQualityColor();
    EXPECT_GE(colour.alpha, 0.0f);
    EXPECT_GE(sum, 0);
}

// TEST_F needs a class with the name of the suite. The empty subclass gives that name and takes
// its set-up from Fixture.
class ItemRecord : public Fixture {};

// ---- records from outside ----

TEST_F(ItemRecord, MalformedSectionsAreDroppedWithALogLineAndWhatIsKeptReadsTheSameAgain) {
    struct Case {
        const char* name;
        Bytes record;
        const char* log;  // what the error log gains; null for nothing
        // The section flags expected after the read, not those of the record. Most rows expect
        // 0x20 even where the bad section was the special one: a record that came with section
        // bytes is given a new id entry, and that entry lives in the special section.
        std::uint8_t flags;
        std::int32_t stack;
    };
    // The lengths in this section add up to its total, so walking it works and nothing is logged.
    // Each entry is just too short for what its own kind holds, which a check of the lengths alone
    // would not notice.
    Bytes shortKinds = Head(Plate, 0x20);
    // Entries one byte short of what their kinds need.
    const Bytes entries = {1, 3, 255,                                         //
                           14, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,         //
                           5, 5, 1, 2, 3, 10, 5, 1, 2, 3, 13, 5, 1, 2, 3,    //
                           6, 9, 1, 2, 3, 4, 5, 6, 7, 11, 8, 1, 2, 3, 4, 5, 6,  //
                           9, 4, 1, 2};
    // A special section starts with the byte count of all its entries, low byte first, and the
    // entries follow.
    Append(shortKinds, U16(entries.size()));
    Append(shortKinds, entries);
    // The stated total is 50 * 5 = 250 bytes and passes the size limit as read. Rewriting turns
    // each entry of 5 bytes into one of 7, which makes 350, so the limit has to hold for the
    // rewritten size too.
    Bytes manyNamed = Head(Plate, 0x20);  // fifty old named entries that grow past 256 when rewritten
    Append(manyNamed, U16(250));
    for (int i = 0; i < 50; ++i) Append(manyNamed, {9, 5, 0xD5, 0x07, 1});
    // The total says 300 while two bytes follow it. The line expected is the one about the size
    // limit, and the S:4 in it counts the bytes present behind the head: two for the total and two
    // for the entry.
    Bytes overLong = Head(Plate, 0x20);
    Append(overLong, U16(300));
    Append(overLong, {14, 2});

    // A dropped section must not take the ones behind it along when its end is known. With 3 slots
    // used of 2, the two ids are still skipped by the capacity, and the count of 5 behind them is
    // read, giving flags 0x24. The special entry of length 1 works the same way: its total of 3
    // leads to the count of 7. Where a section runs past the record there is nothing left to read,
    // so the item keeps just its new id.
    const Case cases[] = {
        {"every flag, one byte", Bytes{0xD3, 0x07, 0xFF, 1}, nullptr, 0x80 | 0x20, 1},
        {"condition count 9", [] { Bytes r = Head(Plate, 0x02); Append(r, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9}); return r; }(),
         "condition values wrong in wtb: N:9", 0x20, 1},
        {"condition values past the end", [] { Bytes r = Head(Plate, 0x02); Append(r, {4, 1, 2}); return r; }(),
         "condition values wrong in wtb: N:4", 0x20, 1},
        {"used above capacity", [] { Bytes r = Head(Plate, 0x44); Append(r, {3, 2, 1, 0, 2, 0, 5, 0, 0, 0}); return r; }(),
         "upgrade slots wrong in wtb: U:3 C:2", 0x24, 5},
        {"upgrade ids missing", [] { Bytes r = Head(Plate, 0x40); Append(r, {1, 4, 1, 0}); return r; }(),
         "upgrade slots wrong in wtb: U:1 C:4", 0x20, 1},
        {"special entry of length 0", [] { Bytes r = Head(Plate, 0x20); Append(r, {4, 0, 5, 0, 0, 0}); return r; }(),
         "special data size wrong in wtb: S:4", 0x20, 1},
        {"special entry of length 1", [] { Bytes r = Head(Plate, 0x24); Append(r, {3, 0, 5, 1, 9, 7, 0, 0, 0}); return r; }(),
         "special data size wrong in wtb: S:3", 0x24, 7},
        {"special entry past the total", [] { Bytes r = Head(Plate, 0x20); Append(r, {4, 0, 5, 6, 1, 2, 3, 4}); return r; }(),
         "special data size wrong in wtb: S:4", 0x20, 1},
        {"special total past the record", [] { Bytes r = Head(Plate, 0x20); Append(r, {10, 0, 5, 2}); return r; }(),
         "special data size wrong in wtb: S:10", 0x20, 1},
        {"entries short for their kinds", shortKinds, nullptr, 0x20, 1},
        {"kind 12 without a terminator", [] { Bytes r = Head(Plate, 0x20); Append(r, {5, 0, 12, 5, 'a', 'b', 'c'}); return r; }(),
         nullptr, 0x20, 1},
        {"contents entry of length 1", [] { Bytes r = Head(Plate, 0x08); Append(r, {2, 0, 1, 0}); return r; }(),
         "contents size wrong in wtb: S:2", 0x20, 1},
        {"contents entry too long", [] { Bytes r = Head(Plate, 0x08); Append(r, {4, 0, 5, 1, 0, 0}); return r; }(),
         "contents size wrong in wtb: S:4", 0x20, 1},
        {"contents past the record", [] { Bytes r = Head(Plate, 0x08); Append(r, {9, 0, 3}); return r; }(),
         "contents size wrong in wtb: S:9", 0x20, 1},
        {"stack section with 3 bytes", [] { Bytes r = Head(Plate, 0x04); Append(r, {5, 0, 0}); return r; }(),
         "3 bytes past the last section", 0x20, 1},
        {"special data past 256", overLong, "Damaged item size too big: T:2003 S:4", 0x20, 1},
        {"rewritten entries past 256", manyNamed, "Damaged item size too big: T:2003", 0x20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NewLog hands out what the log gained since the last call. Calling it here and ignoring
        // the result keeps lines of the previous case out of this one.
        NewLog();
        const Item item = Parse(c.record);
        // Damage in a section costs that section, never the whole item.
        ASSERT_NE(item, nullptr);
        const std::string log = NewLog();
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("ITEMDATA"), std::string::npos) << log;
        // The type is the first two bytes, low byte first: 0xD3 and 0x07 give 2003. No damage
        // behind it may change it.
        EXPECT_EQ(item->GetType(), c.record[0] | (c.record[1] << 8));
        EXPECT_EQ(item->GetSectionFlags(), c.flags);
        EXPECT_EQ(item->GetStackCount(), c.stack);
        // A rejected slot section must not answer either. In the row with 3 used of 2 the record
        // does hold the id 1 for slot 0, yet the answer is 0.
        EXPECT_EQ(item->GetSlotItem(0), 0);
        itemrecord_test_AskEverything(*item);
        // What was kept is well formed: it reads again silently to the same bytes.
        const Bytes kept = item->Serialize();
        // The first read may have added a random id. The second must find and keep it, because a
        // fresh one would make the bytes differ.
        const Item again = Parse(kept);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Serialize(), kept);
        EXPECT_EQ(NewLog().find("ITEMDATA"), std::string::npos);
    }
    // Below two bytes there is no complete type, so there is no item at all. Two bytes are enough,
    // as a later test shows.
    for (std::int32_t size : {0, 1}) {
        const Bytes tiny(static_cast<std::size_t>(size), 7);
        EXPECT_EQ(Parse(tiny), nullptr) << size;
    }
    // A null record gives no item, even with a size that claims ten bytes.
    EXPECT_EQ(CS_BASEITEMDATA::CreateFromRecord(nullptr, nullptr, 10), nullptr);
}

TEST_F(ItemRecord, AnEntryTooShortForItsKindIsAbsentForEveryQuery) {
    Bytes record = Head(Cell, 0x24);
    // The total of 7 covers a kind 1 entry of 3 bytes and a kind 5 entry of 4. It adds up, so the
    // section stays on the item and the count behind it is found.
    Append(record, {3 + 4, 0, 1, 3, 255, 5, 4, 1, 2});
    Append(record, I32(20));
    const Item item = Parse(record);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FindSpecial(1), nullptr) << "a weapon entry needs 4 bytes";
    EXPECT_EQ(item->FindSpecial(5), nullptr) << "kind 5 needs 6";
    EXPECT_FALSE(item->HasOnlyGuid()) << "the merge rules still see the entries";
    EXPECT_EQ(item->GetStackCount(), 20);
    // Writing one of the right length beside the short one does not stand in for it.
    const Bytes weapon = testsupport::SpecialEntry(1, {255, 4});
    // SetSpecial finds the entry by its kind and compares the lengths, 3 on the item against 4 in
    // the new one. They differ, so it neither overwrites nor appends, and the item does not end up
    // with two entries of kind 1.
    EXPECT_FALSE(item->SetSpecial(1, weapon.data()));
    EXPECT_EQ(item->FindSpecial(1), nullptr);
}

TEST_F(ItemRecord, AThreeByteRecordIsAnItemWithNoSectionsAndNoNewId) {
    // Three spellings of the same bare item: flags of zero, no flags byte at all, and a count flag
    // with no bytes behind it.
    for (const Bytes& record : {Head(Plate, 0), Bytes{0xD3, 0x07}, Head(Plate, 0x04)}) {
        const Item item = Parse(record);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetType(), Plate);
        EXPECT_EQ(item->GetSectionFlags(), 0);
        EXPECT_EQ(item->GetStackCount(), 1);
        EXPECT_FALSE(item->HasStackCount());
        // Without condition values every query about them answers 100, not 0.
        EXPECT_EQ(item->GetCondition(0), 100);
        EXPECT_EQ(item->GetConditionCount(), 0);
        std::uint32_t guid[3];
        EXPECT_FALSE(item->GetGuid(guid)) << "only records with section bytes are given an id";
        // Writing always gives the flags byte, so the record of two bytes comes back with three.
        EXPECT_EQ(item->Serialize(), Head(Plate, 0));
    }
}

TEST_F(ItemRecord, StackCountsAreCutTo250AndACountOfOneLeavesTheRecord) {
    // Flags 0x05 stand for a load byte and a count, and the load comes first in the record.
    Bytes big = Head(Cell, 0x05);
    Append(big, {9});
    Append(big, I32(1000));
    const Item many = Parse(big);
    ASSERT_NE(many, nullptr);
    // 1000 is lowered to the limit instead of being rejected, and the load in front of it is
    // untouched.
    EXPECT_EQ(many->GetStackCount(), 250);
    EXPECT_EQ(many->GetLoad(), 9);

    // Zero and negative counts are treated like one: the item stays and counts as a single.
    for (std::int32_t count : {1, 0, -5}) {
        Bytes one = Head(Cell, 0x05);
        Append(one, {9});
        Append(one, I32(count));
        const Item single = Parse(one);
        ASSERT_NE(single, nullptr);
        EXPECT_FALSE(single->HasStackCount()) << count;
        EXPECT_EQ(single->GetStackCount(), 1);
        // Load (1) and the new id (2 + 14): the count's four bytes are gone.
        EXPECT_EQ(single->GetDataLength(), 1 + 16);
        // 0x05 loses the count flag 0x04 and gains 0x20 for the id entry, which leaves 0x21.
        EXPECT_EQ(single->GetSectionFlags(), 0x21);
    }
}

TEST_F(ItemRecord, FiveConditionValuesBecomeSixWithFullEnds) {
    Bytes record = Head(Plate, 0x03);
    // The load of 42 comes first, then the number of values, then five values. The first of them,
    // 90, does not survive: the four behind it become the inner values and both ends are set to
    // 255.
    Append(record, {42, 5, 90, 11, 22, 33, 44});
    Append(record, {});
    const Item item = Parse(record);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetConditionCount(), 6);
    const std::vector<int> expected{255, 11, 22, 33, 44, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(item->GetCondition(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(item->GetLoad(), 42);
    // One byte of load, seven for the number and the six values, and sixteen for the special
    // section with the new id.
    EXPECT_EQ(item->GetDataLength(), 1 + 7 + 16);
    EXPECT_EQ(Parse(item->Serialize())->Serialize(), item->Serialize()) << "six values stay six";
}

TEST_F(ItemRecord, ConditionQueriesOutsideTheValues) {
    const Item none = Parse(Head(Plate, 0));
    // An item without values answers 100 for index 5 as well. The other answers for that index,
    // below, need values to be present.
    EXPECT_EQ(none->GetCondition(5), 100);
    struct Case {
        std::uint16_t type;
        int fifth;  // GetCondition(5) with two values {30, 77}
    };
    // Index 5 is treated apart from other indices past the end. With two values, some types answer
    // with the second value and the others with 255, while index 2 gives the plain 100.
    for (const Case c : {Case{Blaster, 77}, Case{Kit, 77}, Case{Plate, 255}, Case{Unknown, 255}}) {
        const Item item = Own(testsupport::ConditionItem(nullptr, c.type, {30, 77}));
        EXPECT_EQ(item->GetCondition(5), c.fifth) << c.type;
        EXPECT_EQ(item->GetCondition(2), 100);
        EXPECT_EQ(item->GetCondition(-1), 100);
        // Setting a value outside the list is ignored. It must neither write past the two values
        // nor add a third, which the count at the end confirms.
        item->SetCondition(2, 9);
        item->SetCondition(-1, 9);
        item->SetCondition(1, 60);
        EXPECT_EQ(item->GetCondition(1), 60);
        EXPECT_EQ(item->GetConditionCount(), 2);
    }
}

TEST_F(ItemRecord, OldNamedEntriesAreRewrittenIntoTheLongForm) {
    struct Case {
        const char* name;
        std::uint16_t type;  // of the item holding the entry
        std::uint16_t id;    // in the old entry
        std::int32_t value;
        std::uint8_t tier;
    };
    // The old entry held a two byte id and a tier; the new one holds a four byte value and a tier.
    // An item whose own type is a named one keeps both as they were. Otherwise the id is looked up
    // and replaced by its loot group, which is negative here, and the tier is worked out again. In
    // the last row a tech level of 0 gives -3, stored in one byte as 253.
    const Case cases[] = {
        {"a named type keeps the id and tier", Named, Relic, Relic, 6},
        {"the loot group of the id, tier from its tech level", Plate, Ore, -33, 3},
        {"a tier above 4 is 4", Plate, Relic, -8, 4},
        {"no definition: group 0, tech level 0", Plate, Unknown, 0, static_cast<std::uint8_t>(-3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = Head(c.type, 0x24);
        // The total covers both entries: five bytes of the old named one and four of the one
        // behind it.
        Append(record, U16(5 + 4));
        Append(record, {9, 5});
        Append(record, U16(c.id));
        // The 6 is the tier and closes the named entry. The next entry starts at 20 with a length
        // of 4.
        Append(record, {6, 20, 4, 1, 2});
        Append(record, I32(12));
        const Item item = Parse(record);
        ASSERT_NE(item, nullptr);
        const std::uint8_t* entry = item->FindSpecial(9);
        ASSERT_NE(entry, nullptr);
        // The length must have grown from 5 to 7 before the bytes up to index 6 are read.
        ASSERT_EQ(entry[1], 7);
        // The value is put together low byte first. The top byte is widened to an unsigned type
        // before its shift, so that a negative value does not shift a bit into the sign of an int.
        EXPECT_EQ(static_cast<std::int32_t>(entry[2] | (entry[3] << 8) | (entry[4] << 16) |
                                            (static_cast<std::uint32_t>(entry[5]) << 24)),
                  c.value);
        EXPECT_EQ(entry[6], c.tier);
        const std::uint8_t* after = item->FindSpecial(20);
        ASSERT_NE(after, nullptr) << "the entry behind it moved with it";
        EXPECT_EQ(after[2], 1);
        EXPECT_EQ(after[3], 2);
        EXPECT_EQ(item->GetStackCount(), 12) << "and so did the section behind";
        // The long form must not be taken for an old entry and rewritten once more on the next
        // read.
        EXPECT_EQ(Parse(item->Serialize())->Serialize(), item->Serialize());
    }
}

// ---- stacks ----

Bytes itemrecord_test_Stack(std::uint16_t type, std::int32_t count) {
    // A record with just a count. Since it has section bytes, an item read from it also gets an
    // id, unlike one read from a bare head.
    Bytes record = Head(type, 0x04);
    Append(record, I32(count));
    return record;
}

TEST_F(ItemRecord, StacksMergeOnlyBelow250Together) {
    const Item a = Parse(itemrecord_test_Stack(Cell, 120));
    const Item full = Parse(itemrecord_test_Stack(Cell, 130));
    // 120 + 130 is exactly 250 and is refused, although a read accepts a single stack of 250. The
    // largest result of a merge is 249.
    EXPECT_FALSE(a->CanMerge(full.get()));
    EXPECT_FALSE(a->MergeStack(full.get()));
    EXPECT_EQ(a->GetStackCount(), 120);
    const Item fits = Parse(itemrecord_test_Stack(Cell, 129));
    EXPECT_TRUE(a->MergeStack(fits.get()));
    EXPECT_EQ(a->GetStackCount(), 249);
    EXPECT_EQ(fits->GetStackCount(), 129) << "the other is left to its owner";

    // One without a count counts 1; one that has none gets one.
    const Item bare = Parse(Head(Cell, 0));
    const Item single = Parse(Head(Cell, 0));
    const Item some = Parse(itemrecord_test_Stack(Cell, 10));
    // The bare item has no id entry while the other was given one when read. That difference alone
    // does not keep them apart, and 10 + 1 gives 11.
    EXPECT_TRUE(some->MergeStack(bare.get()));
    EXPECT_EQ(some->GetStackCount(), 11);
    // 1 + 11 gives 12. The target had no count, so a section is added to it, and the read below
    // shows that it is written with the item.
    EXPECT_TRUE(single->MergeStack(some.get()));
    EXPECT_TRUE(single->HasStackCount());
    EXPECT_EQ(single->GetStackCount(), 12);
    EXPECT_EQ(Parse(single->Serialize())->GetStackCount(), 12);
}

TEST_F(ItemRecord, WhatKeepsStacksApart) {
    const Item a = Parse(itemrecord_test_Stack(Cell, 5));
    // Builds a stack of five with one special entry. The counts are the same small number for all
    // items here, so a refusal never comes from the limit on the sum.
    const auto withEntry = [](std::uint16_t type, Bytes entry) {
        Bytes record = Head(type, 0x24);
        Append(record, U16(entry.size()));
        Append(record, entry);
        Append(record, I32(5));
        return Parse(record);
    };
    const Item marked = withEntry(Cell, {5, 6, 1, 2, 3, 4});
    const Item markedToo = withEntry(Cell, {5, 6, 1, 2, 3, 4});
    const Item markedOther = withEntry(Cell, {5, 6, 1, 2, 3, 9});
    const Item high = withEntry(Cell, {40, 3, 1});  // kinds above 20 are not compared
    EXPECT_TRUE(marked->CanMerge(markedToo.get()));
    EXPECT_FALSE(marked->CanMerge(markedOther.get()));
    EXPECT_FALSE(marked->CanMerge(a.get()));
    // The check has to look from both sides. Walking only the entries of the first item would let
    // the plain stack swallow the marked one and lose the mark.
    EXPECT_FALSE(a->CanMerge(marked.get())) << "both have the kind or both lack it";
    EXPECT_TRUE(a->CanMerge(high.get()));
    // The two records are the same apart from the random id, so what decides is the definition of
    // the type.
    const Item plates = Parse(itemrecord_test_Stack(Plate, 5));
    EXPECT_FALSE(plates->CanMerge(Parse(itemrecord_test_Stack(Plate, 5)).get())) << "not stackable";
    EXPECT_FALSE(a->CanMerge(Parse(itemrecord_test_Stack(Ore, 5)).get())) << "another type";
    // Merging an item with itself would double its count out of nothing.
    EXPECT_FALSE(a->CanMerge(a.get()));
    EXPECT_FALSE(a->CanMerge(nullptr));
    const Item worn = Own(testsupport::ConditionItem(nullptr, Cell, {50, 80}, 5));
    EXPECT_FALSE(worn->CanMerge(a.get())) << "an item with condition values stacks with nothing";
    // The load of 3 stands against a stack that has no load at all.
    Bytes loaded = Head(Cell, 0x05);
    Append(loaded, {3});
    Append(loaded, I32(5));
    EXPECT_FALSE(Parse(loaded)->CanMerge(a.get())) << "another load";
}

TEST_F(ItemRecord, SplittingAStackGivesTheNewPartItsOwnId) {
    const Item stack = Parse(itemrecord_test_Stack(Ore, 100));
    std::uint32_t mine[3];
    ASSERT_TRUE(stack->GetGuid(mine));

    // SplitStack returns a new item that belongs to the caller, so Own takes it to have it freed.
    const Item one = Own(stack->SplitStack(1));
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->HasStackCount()) << "a single item has no count section";
    EXPECT_EQ(stack->GetStackCount(), 99);
    std::uint32_t theirs[3];
    ASSERT_TRUE(one->GetGuid(theirs));
    // All three words are compared together, because a single word may agree by chance.
    EXPECT_FALSE(theirs[0] == mine[0] && theirs[1] == mine[1] && theirs[2] == mine[2]);

    const Item forty = Own(stack->SplitStack(40));
    ASSERT_NE(forty, nullptr);
    EXPECT_EQ(forty->GetStackCount(), 40);
    // 100 - 1 - 40 leaves 59.
    EXPECT_EQ(stack->GetStackCount(), 59);
    EXPECT_EQ(forty->GetOwner(), stack->GetOwner());

    // A split has to leave at least one behind, so the full count of 59 is refused just like 60,
    // and so are zero and negative numbers. A refused split changes nothing.
    for (std::int32_t n : {59, 60, 0, -1}) EXPECT_EQ(stack->SplitStack(n), nullptr) << n;
    EXPECT_EQ(stack->GetStackCount(), 59);
    EXPECT_EQ(Parse(Head(Ore, 0))->SplitStack(1), nullptr) << "no count section";
}

TEST_F(ItemRecord, AStackGrownPastWhatAReadAcceptsStillSplits) {
    const Item stack = Parse(itemrecord_test_Stack(Ore, 30));
    for (std::uint8_t kind : {30, 31, 32}) {
        // Each entry is 2 + 100 = 102 bytes. Three of them and the id entry of 14 make a section
        // of 320, above the 256 a read accepts, and SetSpecial does not stop at that limit.
        const Bytes entry = testsupport::SpecialEntry(kind, Bytes(100, kind));
        ASSERT_TRUE(stack->SetSpecial(kind, entry.data()));
    }
    // If the new part were made by writing the stack and reading it back, the special section
    // would be dropped. The split has to copy the item's bytes as they are.
    const Item part = Own(stack->SplitStack(1));
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(part->HasStackCount());
    ASSERT_NE(part->FindSpecial(32), nullptr) << "the copy is the item, not what a read of it keeps";
    // Index 101 is the last byte of the 102, so the entry was copied to its end.
    EXPECT_EQ(part->FindSpecial(32)[101], 32);
    EXPECT_EQ(stack->GetStackCount(), 29);
    const Item ten = Own(stack->SplitStack(10));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->GetStackCount(), 10);
    // Both still carry a count section, so the two differ in its value and in the id but not in
    // size.
    EXPECT_EQ(ten->Serialize().size(), stack->Serialize().size());
}

TEST_F(ItemRecord, SettingACountAddsTheSectionUnlessTheItemHasContents) {
    const Item item = Parse(Head(Cell, 0));
    // The count is added without an id: a new id comes from reading a record with section bytes,
    // not from this setter.
    item->SetStackCount(7);
    EXPECT_EQ(item->Serialize(), (Bytes{0xD2, 0x07, 0x04, 7, 0, 0, 0}));
    const Item box = Parse(Head(Plate, 0));
    ASSERT_TRUE(box->AddContent(item.get()));
    // An item with contents is not given a count, and the call leaves it as it is.
    box->SetStackCount(3);
    EXPECT_FALSE(box->HasStackCount());
}

// ---- contents ----

// A record of exactly size bytes (at least 19): an id entry and one filler entry.
Bytes itemrecord_test_RecordOfSize(std::size_t size) {
    Bytes record = Head(Cell, 0x20);
    // What is left for the filler after the head (3), the total (2) and the id entry (14). For a
    // size of 255 that is 236, and the special section holds 14 + 236 = 250 bytes, still within
    // its limit.
    const std::size_t filler = size - 3 - 2 - 14;
    Append(record, U16(14 + filler));
    // The record brings its own id. Without one the read would add an id and the item would no
    // longer have the size asked for.
    Append(record, {14, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    record.push_back(30);
    record.push_back(static_cast<std::uint8_t>(filler));
    // The filler's length counts its own two head bytes, so two fewer bytes follow.
    record.insert(record.end(), filler - 2, 0x5A);
    return record;
}

TEST_F(ItemRecord, ContentsHoldNestedRecordsOfAtMost256BytesAnEntry) {
    const Item box = Parse(Bytes{0xD3, 0x07, 0x01, 5});  // a load and, read, an id
    const Item tooBig = Parse(itemrecord_test_RecordOfSize(256));
    // Makes sure the record really has the size this case depends on before the refusal is tested.
    ASSERT_EQ(tooBig->Serialize().size(), 256u);
    // An entry is one length byte and the record. 255 + 1 = 256 still fits, while a record of 256
    // is one too many.
    EXPECT_FALSE(box->AddContent(tooBig.get())) << "an entry of 257 bytes";
    // A refused first item must not leave an empty contents section behind.
    EXPECT_FALSE(box->HasContents());

    const Item fits = Parse(itemrecord_test_RecordOfSize(255));
    const Item bare = Parse(Head(Ore, 0));
    ASSERT_TRUE(box->AddContent(fits.get()));
    ASSERT_TRUE(box->AddContent(bare.get()));
    // The same item can go in twice because the box keeps its bytes, not the item itself. Its
    // owner still frees it as usual.
    ASSERT_TRUE(box->AddContent(fits.get()));
    EXPECT_EQ(box->GetContentCount(), 3);
    EXPECT_EQ(box->GetContentType(1), Ore);
    // Outside the list the type is 0, and creating an item there gives null.
    EXPECT_EQ(box->GetContentType(3), 0);
    EXPECT_EQ(box->GetContentType(-1), 0);
    EXPECT_EQ(box->CreateContentItem(3), nullptr);
    const Item inner = Own(box->CreateContentItem(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Serialize(), fits->Serialize());

    box->RemoveContent(1);
    EXPECT_EQ(box->GetContentCount(), 2);
    // Removing the middle entry moves the last one down, so index 1 now names what was at index 2.
    EXPECT_EQ(box->GetContentType(1), Cell);
    box->RemoveContent(5);
    EXPECT_EQ(box->GetContentCount(), 2);
    // The whole box reads back the same, contents and all.
    const Bytes written = box->Serialize();
    const Item again = Parse(written);
    EXPECT_EQ(again->Serialize(), written);
    EXPECT_EQ(again->GetContentCount(), 2);
}

TEST_F(ItemRecord, ContentsStopShortOf32000Bytes) {
    // A bare box has no load and no id, so the contents section is all that adds to its three
    // bytes.
    const Item box = Parse(Head(Plate, 0));
    const Item part = Parse(itemrecord_test_RecordOfSize(255));
    std::int32_t added = 0;
    while (box->AddContent(part.get())) ++added;
    // The empty section is 2 bytes, each entry 256; the record is 3 more.
    EXPECT_EQ(added, (31999 - 3 - 2) / 256);
    // With the 124 entries the record has 3 + 2 + 124 * 256 = 31749 bytes. One more would make
    // 32005, so the loop stopped at the limit and not earlier.
    EXPECT_LE(box->GetDataLength() + 3, 31999);
    EXPECT_GT(box->GetDataLength() + 3 + 256, 31999);
    EXPECT_FALSE(box->AddContent(nullptr));
    EXPECT_FALSE(box->AddContent(box.get()));
}

TEST_F(ItemRecord, GrowingKeepsEverySectionInPlace) {
    Bytes record = Head(Plate, 0x03 | 0x04);
    // A load of 17, then two condition values, 60 and 200. The count of 3 follows them.
    Append(record, {17, 2, 60, 200});
    Append(record, I32(3));
    const Item item = Parse(record);
    std::uint32_t guid[3];
    // The id was added by the read. It is remembered here to see whether it survives the growth.
    ASSERT_TRUE(item->GetGuid(guid));
    // Six entries of 201 bytes make the item far larger than what was read, so its storage and the
    // offsets of its sections have to follow.
    const Item part = Parse(itemrecord_test_RecordOfSize(200));
    // Contents can carry no count: the stack falls away only when written fresh.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(item->AddContent(part.get())) << i;
    const Bytes entry = testsupport::SpecialEntry(5, {1, 2, 3, 4});
    // This entry goes into the special section, which lies between others. Everything behind it
    // has to move by six bytes, and the getters below check each section after the move.
    EXPECT_TRUE(item->SetSpecial(5, entry.data()));
    EXPECT_EQ(item->GetLoad(), 17);
    EXPECT_EQ(item->GetCondition(1), 200);
    EXPECT_EQ(item->GetStackCount(), 3);
    EXPECT_EQ(item->GetContentCount(), 6);
    std::uint32_t still[3];
    ASSERT_TRUE(item->GetGuid(still));
    EXPECT_EQ(still[2], guid[2]);
    ASSERT_NE(item->FindSpecial(5), nullptr);
    EXPECT_EQ(item->FindSpecial(5)[5], 4);
    const Bytes written = item->Serialize();
    EXPECT_EQ(Parse(written)->Serialize(), written);
}

// ---- special entries ----

TEST_F(ItemRecord, SetSpecialOverwritesOnlyAnEntryOfTheSameLengthAndAppendsAMissingOne) {
    // Replaces the random source for the length of the test, so the exact bytes can be compared.
    CS_SEQUENCERANDOM ids({});
    CS_RANDOMSCOPE fixed(ids);
    const Item item = Parse(Head(Cell, 0));
    item->SetStackCount(7);
    const Bytes mark = testsupport::SpecialEntry(5, {1, 2, 3, 4});
    // True means that an entry was added. The special section did not exist yet and is made along
    // with it.
    EXPECT_TRUE(item->SetSpecial(5, mark.data()));
    // The section goes in its place in the order, before the count.
    EXPECT_EQ(item->Serialize(), (Bytes{0xD2, 0x07, 0x24, 6, 0, 5, 6, 1, 2, 3, 4, 7, 0, 0, 0}));
    const Bytes other = testsupport::SpecialEntry(5, {9, 9, 9, 9});
    // False does not mean that nothing happened. The payload was replaced in place, and false just
    // says that no entry was added.
    EXPECT_FALSE(item->SetSpecial(5, other.data()));
    EXPECT_EQ(item->FindSpecial(5)[2], 9) << "the same length is overwritten";
    const Bytes shorter = testsupport::SpecialEntry(5, {7, 7});
    // Here false does mean no change: four bytes do not replace six, since the bytes behind would
    // have to move.
    EXPECT_FALSE(item->SetSpecial(5, shorter.data()));
    EXPECT_EQ(item->FindSpecial(5)[1], 6) << "another length is not";
    EXPECT_EQ(item->FindSpecial(5)[2], 9);
    const Bytes second = testsupport::SpecialEntry(8, {1});
    EXPECT_TRUE(item->SetSpecial(8, second.data()));
    // The total goes from 6 to 6 + 3 = 9, and the new entry stands behind the old one but still in
    // front of the count.
    EXPECT_EQ(item->Serialize(), (Bytes{0xD2, 0x07, 0x24, 9, 0, 5, 6, 9, 9, 9, 9, 8, 3, 1, 7, 0, 0, 0}));
    // A length of 1 cannot even cover the kind and the length byte, so the entry is refused, as is
    // a null pointer.
    const Bytes broken{4, 1};
    EXPECT_FALSE(item->SetSpecial(4, broken.data()));
    EXPECT_FALSE(item->SetSpecial(4, nullptr));
    EXPECT_EQ(item->GetStackCount(), 7);
}

TEST_F(ItemRecord, TheUniqueIdEntryHoldsTheGuidsWordsInTheirOrder) {
    // With this source the ids count up from 1, which is what makes the bytes below predictable.
    CS_SEQUENCERANDOM ids({});
    CS_RANDOMSCOPE fixed(ids);
    const Item item = Parse(itemrecord_test_Stack(Ore, 5));
    const std::uint8_t* entry = item->FindSpecial(14);
    ASSERT_NE(entry, nullptr);
    // The first made id: Data1 1, Data2 1, Data3 0, Data4 1, 2, 3, ...
    EXPECT_EQ(Bytes(entry, entry + 14), (Bytes{14, 14, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}));
    std::uint32_t words[3];
    // The entry keeps 12 of the 16 bytes of the made id: Data1, Data2, Data3 and the first four of
    // Data4. As words read low byte first, the second holds Data2 below Data3 and the third holds
    // 1, 2, 3, 4 as 0x04030201.
    ASSERT_TRUE(item->GetGuid(words));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 0x04030201u);
    item->NewGuid();
    ASSERT_TRUE(item->GetGuid(words));
    EXPECT_EQ(words[0], 2u) << "a new id replaces the old in place";
    // The total (2) and the id entry (14), then the count (4). A second id entry would show here
    // as 14 more bytes.
    EXPECT_EQ(item->GetDataLength(), 16 + 4);
    const std::uint32_t set[3] = {0xAABBCCDDu, 5, 6};
    item->SetGuid(set);
    ASSERT_TRUE(item->GetGuid(words));
    EXPECT_EQ(words[0], 0xAABBCCDDu);
    EXPECT_TRUE(item->HasOnlyGuid());
    // Read again, the id stays.
    ASSERT_TRUE(Parse(item->Serialize())->GetGuid(words));
    EXPECT_EQ(words[0], 0xAABBCCDDu);
}

TEST_F(ItemRecord, TheDefaultIdsAreRandom) {
    // No fixed source is in force here, so two reads of the same bytes must still give two
    // different ids.
    const Item a = Parse(itemrecord_test_Stack(Ore, 5));
    const Item b = Parse(itemrecord_test_Stack(Ore, 5));
    std::uint32_t x[3], y[3];
    ASSERT_TRUE(a->GetGuid(x));
    ASSERT_TRUE(b->GetGuid(y));
    EXPECT_FALSE(x[0] == y[0] && x[1] == y[1] && x[2] == y[2]);
}

// ---- slots, bits, load ----

TEST_F(ItemRecord, UpgradeSlotsAreReadUpToTheUsedCount) {
    Bytes record = Head(Blaster, 0x40 | 0x10 | 0x01);
    // A load of 12 and mod bits 0x05, then one slot used of three. All three ids are in the
    // record, whatever the used count says.
    Append(record, {12, 0x05, 1, 3});
    Append(record, U16(65001));
    Append(record, U16(700));
    Append(record, U16(800));
    const Item item = Parse(record);
    EXPECT_EQ(item->GetSlotsUsed(), 1);
    EXPECT_EQ(item->GetSlotCapacity(), 3);
    // The id is above 32767 and must not turn negative on the way out.
    EXPECT_EQ(item->GetSlotItem(0), 65001);
    EXPECT_EQ(item->GetSlotItem(1), 0) << "not in use";
    // Filling slot 2 raises the used count to 3. Slot 1 then counts as used too, and the 700 that
    // was in the record all along becomes visible.
    item->SetSlotItem(2, 900);
    EXPECT_EQ(item->GetSlotsUsed(), 3);
    EXPECT_EQ(item->GetSlotItem(1), 700);
    EXPECT_EQ(item->GetSlotItem(2), 900);
    // Capacity is 3, so index 3 is refused like -1, and neither changes the used count.
    item->SetSlotItem(3, 1);
    item->SetSlotItem(-1, 1);
    EXPECT_EQ(item->GetSlotsUsed(), 3);
    EXPECT_EQ(item->GetModBits(), 0x05);
    item->SetModBits(0x81);
    EXPECT_EQ(item->GetModBits(), 0x81);
    item->SetLoad(200);
    EXPECT_EQ(item->GetLoad(), 200);

    const Item plain = Parse(Head(Blaster, 0));
    plain->SetLoad(5);
    plain->SetModBits(5);
    plain->SetSlotItem(0, 5);
    EXPECT_EQ(plain->Serialize(), Head(Blaster, 0)) << "setters never add their sections";
}

// ---- creation ----

TEST_F(ItemRecord, ANewWeaponCarriesLoadValuesModBitsSlotsAndItsWeaponEntry) {
    // A sequence of one value repeats, so each roll gives 0 however many are drawn.
    CS_SEQUENCERANDOM rolls({0});
    CS_RANDOMSCOPE fixed(rolls);
    HOSTCONTEXT context{};
    // The load of 30.7 is cut to 30, not rounded, and the quality of 100 goes to the four inner
    // values.
    const Item gun = Own(CS_BASEITEMDATA::CreateNewItem(&context, Blaster, 30.7f, 100.0f, 0));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->GetOwner(), &context);
    // r = 0: (100 - 64) * 96 / 191 is above it, one slot; the other rolls add nothing.
    Bytes expected = Head(Blaster, 0x73);
    // The load, then six values with full ends, then mod bits of 0, then the slots: none used, one
    // there, and its empty id of two bytes.
    Append(expected, {30, 6, 255, 100, 100, 100, 100, 255, 0, 0, 1, 0, 0});
    // 18 is the id entry of 14 bytes and the weapon entry of 4.
    Append(expected, U16(18));
    Append(expected, {14, 14, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 1, 4, 255, BlasterAmmoIndex});
    EXPECT_EQ(gun->Serialize(), expected);
    // A record as creation writes it must pass a read unchanged. The id is already there, so none
    // is added.
    EXPECT_EQ(Parse(expected)->Serialize(), expected);
}

TEST_F(ItemRecord, NewItemsConditionValuesFollowTheirModules) {
    // Each roll gives 5, which makes the module roll further down a fixed number.
    CS_SEQUENCERANDOM rolls({5});
    CS_RANDOMSCOPE fixed(rolls);
    struct Case {
        const char* name;
        std::uint16_t type;
        float quality;
        std::vector<int> values;
    };
    // The quality is cut to a whole number before it is doubled: 7.9 becomes 7 and then 14, not
    // 15.
    const Case cases[] = {
        {"two values are both full", Plate, 90.0f, {255, 255}},
        {"a type 4 has two whatever its bits", Chip, 90.0f, {255, 255}},
        {"flags bit 0 doubles the first", Kit, 6.0f, {12, 12}},
        {"doubling stops at 255", Kit, 200.0f, {255, 255}},
        {"a stackable has none", Cell, 90.0f, {}},
        {"a weapon one more than its bits, doubled", Stunner, 6.0f, {12, 12}},
        {"a quality up to 7 is taken as it is", Stunner, 7.9f, {14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Item item = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, c.type, 0.0f, c.quality, 0));
        std::vector<int> values;
        for (int i = 0; i < item->GetConditionCount(); ++i) values.push_back(item->GetCondition(i));
        EXPECT_EQ(values, c.values);
    }
    // Above 7 a roll adds up to quality / 8 - 1: 100 + 5 % 12.
    const Item gun = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Blaster, 0.0f, 100.0f, 0));
    EXPECT_EQ(gun->GetCondition(1), 105);
    EXPECT_EQ(gun->GetCondition(0), 255);
    EXPECT_EQ(gun->GetCondition(5), 255);
    const Item high = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Blaster, 0.0f, 250.0f, 0));
    EXPECT_EQ(high->GetCondition(1), 255) << "capped at 255";

    // Load, quality and extra slots are all given and all without effect, as nothing says which
    // sections such a type has.
    const Item nothing = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Unknown, 5.0f, 100.0f, 2));
    EXPECT_EQ(nothing->Serialize(), Head(Unknown, 0)) << "no definition, no sections";
    // The load is one byte in the record, so it is held between 0 and 255. 300 must not wrap to
    // 44, nor -4 to 252.
    const Item cell = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Cell, 300.0f, 100.0f, 0));
    EXPECT_EQ(cell->GetLoad(), 255);
    const Item empty = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Cell, -4.0f, -1.0f, 0));
    EXPECT_EQ(empty->GetLoad(), 0);
}

TEST_F(ItemRecord, TheUpgradeSlotRollWithAFixedSequence) {
    struct Case {
        const char* name;
        std::optional<float> bonus;  // gameplay setting 30
        float quality;
        std::int32_t extra;
        std::vector<std::int32_t> rolls;  // after the six module values: seed, r, mod 3, mod (g + 1)
        std::int32_t slots;
    };
    // The slots are the thresholds that r passes, the third roll mod 3, the extra roll and the
    // extra argument. In the fourth row r 20 passes two, 3 % 3 adds 0, the roll of 1 adds 1 and
    // the argument 1, which makes 4. With the setting at 0 the fourth roll is not drawn. An extra
    // of -1 counts as 255 and is cut to 5.
    const Case cases[] = {
        {"quality 0, setting 0: the third roll alone", 0.0f, 0.0f, 0, {7, 0, 2}, 2},
        {"quality 0, setting 0, a low third roll", 0.0f, 0.0f, 0, {7, 0, 4}, 1},
        {"quality 255, r 20: two thresholds pass", 0.0f, 255.0f, 0, {7, 20, 3}, 2},
        {"without the setting one more roll of 0 or 1", std::nullopt, 255.0f, 1, {7, 20, 3, 1}, 4},
        {"r 0 passes all five; capped at 5", 3.0f, 255.0f, 2, {7, 0, 2, 3}, 5},
        {"a negative extra taken as a byte is capped", 0.0f, 0.0f, -1, {7, 199, 0}, 5},
        {"none rolled, no section", 0.0f, 50.0f, 0, {7, 199, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.bonus);
        // Above quality 7 the six condition values are rolled first, so six zeros go in front.
        // Without them the values meant for the slot roll would be used up by the condition
        // values.
        std::vector<std::int32_t> sequence(c.quality > 7.0f ? 6 : 0, 0);
        sequence.insert(sequence.end(), c.rolls.begin(), c.rolls.end());
        CS_SEQUENCERANDOM rolls(sequence);
        CS_RANDOMSCOPE fixed(rolls);
        const Item gun = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Blaster, 0.0f, c.quality, c.extra));
        // The sequence starts over when it runs out, so one draw too many would pass unseen
        // without this count. Making the id of the new gun does not count as a draw.
        EXPECT_EQ(rolls.Draws(), sequence.size()) << "every roll drawn once";
        EXPECT_EQ(gun->GetSlotCapacity(), c.slots);
        EXPECT_EQ(gun->GetSlotsUsed(), 0);
        // A gun without slots carries no slot section at all, rather than one with a capacity of
        // zero.
        EXPECT_EQ((gun->GetSectionFlags() & 0x40) != 0, c.slots > 0);
    }
    // Covers the three possible results of the mod 3 roll. At quality 0 no threshold helps, so 2
    // is the most it can reach.
    for (std::int32_t third : {0, 1, 2}) {
        CS_SEQUENCERANDOM rolls({1, 150, third});
        CS_RANDOMSCOPE fixed(rolls);
        Install(0.0f);
        const Item gun = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Blaster, 0.0f, 0.0f, 0));
        EXPECT_LE(gun->GetSlotCapacity(), 2) << "quality 0 with setting 30 at 0";
    }
    // A weapon of shot type 11 rolls nothing; flags bit 0 skips the third roll.
    CS_SEQUENCERANDOM none({});
    CS_RANDOMSCOPE fixed(none);
    const Item stunner = Own(CS_BASEITEMDATA::CreateNewItem(nullptr, Stunner, 0.0f, 0.0f, 0));
    EXPECT_EQ(stunner->GetSlotCapacity(), 0);
    // Quality 0 leaves out the rolls for the condition values as well, so not a single draw is
    // expected.
    EXPECT_EQ(none.Draws(), 0u);
    // The entry is kind, length, 255 and the ammo index, which makes index 3 the last of its four
    // bytes.
    const std::uint8_t* entry = stunner->FindSpecial(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry[3], 3) << "its own AmmoIndex";
}

// ---- definition questions ----

TEST_F(ItemRecord, TheQualityColourFollowsTheAverageModuleQuality) {
    struct Case {
        std::vector<std::uint8_t> values;
        CS_ITEMCOLOR colour;
    };
    // The first and last values are left out of the average, which is why they are a low 9 here.
    // For 25 and 26 the average is 25.5 and gives the lighter grey; with both nines it would be
    // 17.25 and fall to the darker one. A list of two has no inner values and stays white.
    const Case cases[] = {
        {{1, 2}, {255, 255, 255, 255}},
        {{9, 0, 24, 9}, {96, 96, 96, 255}},
        {{9, 25, 26, 9}, {144, 144, 144, 255}},
        {{9, 100, 9}, {255, 255, 255, 255}},
        {{9, 130, 9}, {180, 255, 165, 255}},
        {{9, 175, 199, 9}, {44, 251, 0, 255}},
        {{9, 200, 9}, {105, 115, 250, 255}},
        {{9, 249, 9}, {208, 112, 250, 255}},
        {{9, 255, 250, 9}, {250, 175, 60, 255}},
    };
    for (const Case& c : cases) {
        const Item item = Own(testsupport::ConditionItem(nullptr, Plate, c.values));
        const CS_ITEMCOLOR got = item->GetQualityColor();
        EXPECT_EQ(got.red, c.colour.red) << int{c.values[1]};
        EXPECT_EQ(got.green, c.colour.green) << int{c.values[1]};
        EXPECT_EQ(got.blue, c.colour.blue) << int{c.values[1]};
        EXPECT_EQ(got.alpha, 255.0f);
    }
    HOSTCONTEXT context{};
    // The same values gave white above for an item without an owner. With an owner, the grade of
    // the type takes the place of the quality.
    const Item graded = Own(testsupport::ConditionItem(&context, Plate, {9, 100, 9}));
    const CS_ITEMCOLOR red = graded->GetQualityColor();
    EXPECT_EQ(red.red, 240.0f) << "an owned item of a grade";
    EXPECT_EQ(red.green, 30.0f);
    EXPECT_EQ(red.blue, 40.0f);
    // Having an owner is not enough: this type keeps the colour its values give.
    EXPECT_EQ(Own(testsupport::ConditionItem(&context, Blaster, {9, 100, 9}))->GetQualityColor().red, 255.0f);
}

TEST_F(ItemRecord, TheQualityCapHoldsBackOnlyAHighTechWeaponAtTheTop) {
    struct Case {
        std::uint16_t type;
        std::vector<std::uint8_t> values;
        bool passes;
    };
    // The last value has no say: 251 or 200 there, the weapon is held back. Lowering the fifth
    // value lets it pass. Inner values of 250 still pass and 251 do not, so the edge lies between
    // them.
    const Case cases[] = {
        {Blaster, {251, 251, 251, 251, 251, 200}, false},
        {Blaster, {251, 251, 251, 251, 251, 251}, false},
        {Blaster, {251, 251, 251, 251, 200, 200}, true},
        {Blaster, {250, 250, 250, 250, 250, 250}, true},
        {Stunner, {255, 255}, true},  // tech level 0
        {Plate, {255, 255}, true},
    };
    // The message shows the fifth value, the one the rows differ in. The remainder keeps the index
    // inside the lists that have just two values.
    for (const Case& c : cases)
        EXPECT_EQ(Own(testsupport::ConditionItem(nullptr, c.type, c.values))->CheckQualityCap(), c.passes)
            << c.type << " " << int{c.values[4 % c.values.size()]};
}

TEST_F(ItemRecord, DefinitionAnswers) {
    const Item plate = Parse(Head(Plate, 0));
    EXPECT_EQ(plate->GetGrade(), 2);
    // 25 for each grade on top of 255, so grade 2 gives 305.
    EXPECT_EQ(plate->GetQualityLimit(), 2 * 25 + 255);
    EXPECT_FALSE(plate->IsStackable());
    EXPECT_TRUE(Parse(Head(Cell, 0))->IsStackable());
    // A type without a definition still answers everything: grade 0, the base limit of 255 and its
    // own type as the id.
    const Item unknown = Parse(Head(Unknown, 0));
    EXPECT_EQ(unknown->GetGrade(), 0);
    EXPECT_EQ(unknown->GetQualityLimit(), 255);
    EXPECT_FALSE(unknown->IsStackable());
    EXPECT_EQ(unknown->GetDefinitionId(), Unknown);
    EXPECT_EQ(unknown->GetDefaultZero(), 0);
    unknown->NoOperation();
    EXPECT_EQ(unknown->Serialize(), Head(Unknown, 0));
}

// ---- writing ----

TEST_F(ItemRecord, WriteRecordWritesAllOrNothingAndLeavesTheItemAsItWas) {
    const Item item = Parse(itemrecord_test_Stack(Cell, 40));
    const Bytes whole = item->Serialize();
    const auto size = static_cast<std::int32_t>(whole.size());
    // Four spare bytes behind the record are filled with a mark, so a write past its end can be
    // seen.
    Bytes out(whole.size() + 4, 0xEE);
    NewLog();
    // The sizes 2 and 3 would hold the type or the head, but an item with sections must not be cut
    // down to those: the count would be lost without notice.
    for (std::int32_t small : {size - 1, 3, 2, 1, 0, -1}) {
        EXPECT_EQ(item->WriteRecord(out.data(), small), 0) << small;
        EXPECT_EQ(item->Serialize(), whole);
    }
    EXPECT_NE(NewLog().find("does not fit"), std::string::npos);
    EXPECT_EQ(item->WriteRecord(nullptr, 100), 0);
    EXPECT_EQ(item->WriteRecord(out.data(), size), size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + size), whole);
    EXPECT_EQ(out[whole.size()], 0xEE) << "nothing past the record";

    const Item bare = Parse(Head(Ore, 0));
    // With no sections, the type alone says everything, so a room of two bytes is enough. A read
    // accepts such a record and gives the same bare item.
    EXPECT_EQ(bare->WriteRecord(out.data(), 2), 2) << "the bare type";
    EXPECT_EQ(bare->WriteRecord(out.data(), 3), 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Head(Ore, 0));
}

TEST_F(ItemRecord, AnOverLongSpecialSectionIsNotWrittenAndStaysOnTheItem) {
    const Item item = Parse(itemrecord_test_Stack(Cell, 40));
    for (std::uint8_t kind = 30; kind < 33; ++kind) {
        // Three entries of 102 bytes and the id entry of 14 make the 320 that the log line names.
        const Bytes entry = testsupport::SpecialEntry(kind, Bytes(100, kind));
        ASSERT_TRUE(item->SetSpecial(kind, entry.data()));
    }
    const Bytes whole = item->Serialize();
    // 1000 bytes are far more than the record needs, so the refusal comes from the special section
    // and not from the room.
    Bytes out(1000);
    NewLog();
    EXPECT_EQ(item->WriteRecord(out.data(), 1000), 0);
    const std::string log = NewLog();
    EXPECT_NE(log.find("special data size too big in wtb: S:320"), std::string::npos) << log;
    EXPECT_NE(log.find("Buffersize too big in wtb: T:2002, C:36, S:"), std::string::npos) << log;
    // A failed write must not drop the section from the item to make it fit. The entries and the
    // count are still there for later use.
    EXPECT_EQ(item->Serialize(), whole);
    EXPECT_NE(item->FindSpecial(31), nullptr);
    EXPECT_EQ(item->GetStackCount(), 40);
}

TEST_F(ItemRecord, ALongRecordWithContentsIsWrittenWithoutComplaint) {
    const Item box = Parse(Head(Plate, 0));
    const Item part = Parse(itemrecord_test_RecordOfSize(120));
    ASSERT_TRUE(box->AddContent(part.get()));
    Bytes out(1000);
    NewLog();
    // The contents take 2 + 1 + 120 = 123 bytes, and the type and flags add 3.
    EXPECT_EQ(box->WriteRecord(out.data(), 1000), box->GetDataLength() + 3);
    EXPECT_EQ(NewLog().find("Buffersize"), std::string::npos);
}

// ---- the random source ----

TEST(CsRandom, AFixedSequenceRepeatsAndTheScopePutsTheDefaultBack) {
    // The current source is remembered by address, so it can be told later whether the same object
    // is back.
    CS_RANDOM& before = GetCsRandom();
    {
        CS_SEQUENCERANDOM rolls({3, 9});
        CS_RANDOMSCOPE fixed(rolls);
        EXPECT_EQ(&GetCsRandom(), &rolls);
        EXPECT_EQ(GetCsRandom().Rand(), 3);
        EXPECT_EQ(GetCsRandom().Rand(), 9);
        // The third draw of a sequence of two starts over at 3.
        EXPECT_EQ(GetCsRandom().Rand(), 3);
        GetCsRandom().Seed(77);
        EXPECT_EQ(rolls.LastSeed(), 77u);
        // Ids come from a counter of their own and take nothing from the sequence.
        EXPECT_EQ(GetCsRandom().MakeGuid().Data1, 1u);
        EXPECT_EQ(GetCsRandom().MakeGuid().Data1, 2u);
    }
    // Leaving the block ends the scope, which puts back the source that was in force before it.
    EXPECT_EQ(&GetCsRandom(), &before);
    // Null selects the built-in default, so the checks below do not depend on what an earlier test
    // installed.
    SetCsRandom(nullptr);
    // The default: the C library's generator, seeded the same, gives the same.
    GetCsRandom().Seed(5);
    // Which number a seed gives differs between C libraries, so two runs are compared with each
    // other and not with a fixed value.
    const std::int32_t first = GetCsRandom().Rand();
    GetCsRandom().Seed(5);
    EXPECT_EQ(GetCsRandom().Rand(), first);
    const CS_GUID a = GetCsRandom().MakeGuid();
    const CS_GUID b = GetCsRandom().MakeGuid();
    EXPECT_FALSE(a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3);
}

}  // namespace itemrecord_test
