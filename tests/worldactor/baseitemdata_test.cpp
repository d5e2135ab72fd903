// Item records: the byte form read and written, stacks, identities and contents.
#include "worldactor/charsys/baseitemdata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/worldactor/itemtestdefs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets Item own what the factories hand out as raw pointers. The item goes back through
// DeleteItemData rather than a plain delete, so the tests need no cleanup of their own on an early
// ASSERT.
struct baseitemdata_test_Deleter {
    void operator()(CS_BASEITEMDATA* item) const { DeleteItemData(item); }
};
using Item = std::unique_ptr<CS_BASEITEMDATA, baseitemdata_test_Deleter>;

// A refused record comes back as null and so as an empty Item, which the tests compare with
// nullptr. The context is null throughout, so reading must work without one.
Item baseitemdata_test_Read(const Bytes& bytes) {
    return Item(CS_BASEITEMDATA::CreateFromRecord(nullptr, bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// WriteRecord returns the number of bytes written and the buffer is cut to it. A refused write
// returns 0 and gives an empty vector, so a caller that needs a record checks for empty first.
Bytes baseitemdata_test_Write(const CS_BASEITEMDATA& item) {
    Bytes out(1000);
    const std::int32_t written = item.WriteRecord(out.data(), static_cast<std::int32_t>(out.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// An item made here carries no identity until NewIdentity() or a split gives it one. Tests that
// compare identities must ask for it first.
Item baseitemdata_test_New(std::uint16_t type, float load = 0.0f) {
    return Item(CS_BASEITEMDATA::CreateNewItem(nullptr, type, load, 0.0f, 0));
}

class ItemRecord : public itemtestdefs::Fixture {};

TEST_F(ItemRecord, ShortFormIsAnItemWithItsLoad) {
    // The type is little-endian, so 0x34, 0x12 reads as 0x1234. The third byte holds the section
    // flags; bit 0x01 says that one load byte follows, here 37.
    const Item item = baseitemdata_test_Read({0x34, 0x12, 1, 37});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTypeId(), 0x1234);
    EXPECT_EQ(item->GetLoad(), 37.0f);
    EXPECT_EQ(item->GetStackSize(), 1);
    EXPECT_EQ(item->GetQualityCount(), 0);
    EXPECT_EQ(item->GetContainedCount(), 0);
    std::uint32_t id[3];
    EXPECT_TRUE(item->GetIdentity(id)) << "a record with sections is given an identity";
}

TEST_F(ItemRecord, BareTypeAndEmptyFlagsAreItemsWithoutSections) {
    // Two bytes are a type alone, three are a type with a flags byte of 0. Both mean the same
    // item.
    for (const Bytes& bytes : {Bytes{7, 0}, Bytes{7, 0, 0}}) {
        SCOPED_TRACE(bytes.size());
        const Item item = baseitemdata_test_Read(bytes);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetTypeId(), 7);
        EXPECT_EQ(item->GetLoad(), 0.0f);
        std::uint32_t id[3];
        EXPECT_FALSE(item->GetIdentity(id));
        // Writing settles on one form: the flags byte is written even when it is 0, so the
        // two-byte record grows to three.
        EXPECT_EQ(baseitemdata_test_Write(*item), (Bytes{7, 0, 0}));
    }
}

TEST_F(ItemRecord, ShortTruncatedAndInconsistentRecordsGiveNull) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The third byte picks the sections: 0x01 load, 0x02 quality values, 0x04 stack size, 0x08
    // contents, 0x10 modification bits, 0x20 properties, 0x40 upgrade slots. Property entries are
    // kind, length, data, and the length counts its own two-byte head. So {1, 4, 9} asks for four
    // bytes where the total allows three, and {1, 1} is shorter than its head. Stack sizes are
    // four little-endian bytes: 0xFB, 0xFF, 0xFF, 0xFF is -5.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {7}},
        {"load flag without its byte", {7, 0, 0x01}},
        {"nine quality values", {7, 0, 0x02, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"quality values cut short", {7, 0, 0x02, 3, 1, 2}},
        {"modification bits missing", {7, 0, 0x10}},
        {"upgrade slots used above capacity", {7, 0, 0x40, 2, 1, 0, 0}},
        {"upgrade slot ids cut short", {7, 0, 0x40, 0, 2, 0, 0, 0}},
        {"property total past the end", {7, 0, 0x20, 10, 0, 1, 4, 0, 0}},
        {"property entry length below its head", {7, 0, 0x20, 2, 0, 1, 1}},
        {"property entry past its total", {7, 0, 0x20, 3, 0, 1, 4, 9}},
        {"property kind given twice", {7, 0, 0x20, 6, 0, 1, 3, 9, 1, 3, 8}},
        {"empty contents", {7, 0, 0x08, 0, 0}},
        {"contained length below a type", {7, 0, 0x08, 2, 0, 1, 5}},
        {"contained item past the total", {7, 0, 0x08, 4, 0, 5, 8, 0, 0}},
        {"contained item itself bad", {7, 0, 0x08, 4, 0, 3, 8, 0, 0x01}},
        {"stack size cut short", {7, 0, 0x04, 2, 0, 0}},
        {"stack size 0", {7, 0, 0x04, 0, 0, 0, 0}},
        {"negative stack size", {7, 0, 0x04, 0xFB, 0xFF, 0xFF, 0xFF}},
        {"stack size past 65535", {7, 0, 0x04, 0x00, 0x00, 0x01, 0x00}},
        {"a stack of containers", {98, 0, 0x0C, 4, 0, 3, 8, 0, 0, 2, 0, 0, 0}},
        {"a byte past the end", {7, 0, 0x01, 5, 0}},
        {"bytes with no flags", {7, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(baseitemdata_test_Read(c.bytes), nullptr);
    }
    // A null pointer is refused whatever length comes with it. The two checks below use valid
    // bytes with a wrong length: 3 cuts off the load that the flags promise, and -4 must not be
    // taken for a large unsigned size.
    EXPECT_EQ(CS_BASEITEMDATA::CreateFromRecord(nullptr, nullptr, 4), nullptr);
    const Bytes shortForm{7, 0, 1, 5};
    EXPECT_EQ(CS_BASEITEMDATA::CreateFromRecord(nullptr, shortForm.data(), 3), nullptr) << "truncated short form";
    EXPECT_EQ(CS_BASEITEMDATA::CreateFromRecord(nullptr, shortForm.data(), -4), nullptr);
    EXPECT_NE(logs.ErrorLog().find("item record refused (stack size out of range)"), std::string::npos) << logs.ErrorLog();
}

TEST_F(ItemRecord, ContainersNestOnlySoDeep) {
    // A record nesting depth levels: each level holds the next.
    const auto nested = [](int depth) {
        // Each level adds six bytes: type, flags, a two-byte total and the length byte of the one
        // item inside. Sizes run 3, 9, 15 and so on. The length byte holds up to 255, so the
        // builder is good for 43 levels; beyond that a refusal would come from a wrong length and
        // not from the depth.
        Bytes record{5, 0, 0};  // the innermost item
        for (int level = 0; level < depth; ++level) {
            Bytes outer{98, 0, 0x08};
            const std::size_t total = record.size() + 1;
            outer.push_back(static_cast<std::uint8_t>(total));
            outer.push_back(static_cast<std::uint8_t>(total >> 8));
            outer.push_back(static_cast<std::uint8_t>(record.size()));
            outer.insert(outer.end(), record.begin(), record.end());
            record = outer;
        }
        return record;
    };
    // The two records differ by a single level, so the second refusal can come from nothing but
    // the nesting limit.
    EXPECT_NE(baseitemdata_test_Read(nested(itemrecord::MaxNesting)), nullptr);
    EXPECT_EQ(baseitemdata_test_Read(nested(itemrecord::MaxNesting + 1)), nullptr);
}

TEST_F(ItemRecord, EverySectionSurvivesAWriteAndARead) {
    // Flags 0xFB are all bits but 0x04, the stack size. The totals must agree with their parts: 18
    // is the 14-byte identity entry plus the 4-byte entry of kind 6, and 9 is a length byte and
    // three bytes plus a length byte and four. Change a section and its total must change with it.
    const Bytes record{
        0x05, 0x01, 0xFB,                        // type 261, every section but the stack
        0x03,                                    // extra flags
        200,                                     // load
        3, 255, 120, 250,                        // quality values
        0x21,                                    // modification bits
        1, 2, 0x10, 0x00, 0x00, 0x00,            // upgrade slots: 1 of 2 used
        18, 0,                                   // property total
        14, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,  // the identity
        6, 4, 0xAA, 0xBB,                        // kind 6
        9, 0,                                    // contents total
        3, 0x20, 0x00, 0x00,                     // a bare item of type 32
        4, 0x21, 0x00, 0x01, 9,                  // type 33 with a load of 9
    };
    const Item item = baseitemdata_test_Read(record);
    ASSERT_NE(item, nullptr) << logs.ErrorLog();
    EXPECT_EQ(item->GetTypeId(), 261);
    EXPECT_EQ(item->GetLoad(), 200.0f);
    ASSERT_EQ(item->GetQualityCount(), 3);
    EXPECT_EQ(item->GetQualityValue(1), 120);
    // Index 3 is past the three stored values and answers 100 instead of failing.
    EXPECT_EQ(item->GetQualityValue(3), 100);
    std::uint8_t length = 0;
    const std::uint8_t* block = item->FindPropertyBlock(6, &length);
    ASSERT_NE(block, nullptr);
    // The entry's length byte is 4, but the caller gets 2: the head of kind and length is not part
    // of the block.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(block[1], 0xBB);
    std::uint32_t id[3];
    ASSERT_TRUE(item->GetIdentity(id));
    EXPECT_EQ(id[0], 0x04030201u);
    EXPECT_EQ(item->GetStackSize(), 1);
    ASSERT_EQ(item->GetContainedCount(), 2);
    EXPECT_EQ(item->GetContainedItem(0)->GetTypeId(), 32);
    EXPECT_EQ(item->GetContainedItem(1)->GetLoad(), 9.0f);
    EXPECT_EQ(item->GetContainedItem(2), nullptr);
    EXPECT_EQ(item->GetRecordSize(), static_cast<std::int32_t>(record.size()));
    // Byte equality also fixes the order of the sections. The contained item of type 33 has a
    // section but no identity, and it must not be given one on reading, or the written record
    // would be longer.
    EXPECT_EQ(baseitemdata_test_Write(*item), record);
}

TEST_F(ItemRecord, AWrittenItemReadsBackTheSame) {
    Item belt(CS_BASEITEMDATA::CreateNewItem(nullptr, itemrecord::BeltType, 0.0f, 0.0f, 0));
    ASSERT_TRUE(belt->IsContainer());
    // The fraction of 30.6 is there to be lost: in the record the load is one byte, so 30 comes
    // back.
    Item rifle = baseitemdata_test_New(itemtestdefs::Rifle, 30.6f);
    rifle->SetQualityValues({180, 90, 200});
    rifle->NewIdentity();
    Item ammo = baseitemdata_test_New(itemtestdefs::Ammo);
    ASSERT_TRUE(ammo->SetStackSize(40));
    // The ten bytes are data from first to last, including the 6 and 10 that look like an entry
    // head. The record puts its own head before them, and the length read back is still 10.
    const std::uint8_t money[10] = {6, 10, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(ammo->SetPropertyBlock(6, sizeof money, money));
    // release() hands the item over, since the belt owns what it has accepted and gives out plain
    // pointers to it.
    ASSERT_TRUE(belt->AddContainedItem(rifle.release()));
    ASSERT_TRUE(belt->AddContainedItem(ammo.release()));
    // A record read without an identity is given a new one. Without this call the belt read back
    // would differ from the one written, and the last comparison would fail.
    belt->NewIdentity();

    const Bytes record = baseitemdata_test_Write(*belt);
    ASSERT_FALSE(record.empty());
    const Item back = baseitemdata_test_Read(record);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetContainedCount(), 2);
    const CS_BASEITEMDATA* rifleBack = back->GetContainedItem(0);
    EXPECT_EQ(rifleBack->GetTypeId(), itemtestdefs::Rifle);
    EXPECT_EQ(rifleBack->GetLoad(), 30.0f) << "the load travels as a byte";
    EXPECT_EQ(rifleBack->GetQualityValue(2), 200);
    const CS_BASEITEMDATA* ammoBack = back->GetContainedItem(1);
    EXPECT_EQ(ammoBack->GetStackSize(), 40);
    std::uint8_t length = 0;
    ASSERT_NE(ammoBack->FindPropertyBlock(6, &length), nullptr);
    EXPECT_EQ(length, sizeof money);
    std::uint32_t first[3], second[3];
    ASSERT_TRUE(belt->GetContainedItem(0)->GetIdentity(first));
    ASSERT_TRUE(rifleBack->GetIdentity(second));
    // Arrays would compare by address, so the three words are copied into vectors to compare by
    // value.
    EXPECT_EQ(std::vector<std::uint32_t>(first, first + 3), std::vector<std::uint32_t>(second, second + 3));
    EXPECT_EQ(baseitemdata_test_Write(*back), baseitemdata_test_Write(*belt)) << "identities are kept";
}

TEST_F(ItemRecord, WhatTheFormatCannotHoldIsNotWritten) {
    Bytes out(1000);
    Item big = baseitemdata_test_New(10);
    // The item accepts the value 256; the refusal comes when it is written, as 256 does not fit a
    // byte. The record size is then 0 as well, so a size of 0 means that the item has no record.
    big->SetQualityValues({256});
    EXPECT_EQ(big->WriteRecord(out.data(), 1000), 0) << "quality values are bytes";
    EXPECT_EQ(big->GetRecordSize(), 0);
    big->SetQualityValues({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(big->WriteRecord(out.data(), 1000), 0) << "at most eight values";
    Item block = baseitemdata_test_New(10);
    // 254 bytes of data plus the two-byte head make 256, one more than the length byte can say.
    // The block is accepted in memory and fails when written.
    const Bytes data(254, 1);
    ASSERT_TRUE(block->SetPropertyBlock(3, 254, data.data()));
    EXPECT_EQ(block->WriteRecord(out.data(), 1000), 0) << "an entry's length byte counts its head";
    EXPECT_NE(logs.ErrorLog().find("item 10 cannot be written"), std::string::npos);

    // Type, flags and load make four bytes. A room of three writes nothing, and a room of exactly
    // four is enough.
    Item plain = baseitemdata_test_New(10, 5.0f);
    EXPECT_EQ(plain->WriteRecord(out.data(), 3), 0) << "the record does not fit";
    EXPECT_EQ(plain->WriteRecord(out.data(), 4), 4);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{10, 0, 1, 5})) << "the short form";
    EXPECT_EQ(plain->WriteRecord(nullptr, 4), 0);
}

TEST_F(ItemRecord, AContainedItemMustFitItsLengthByte) {
    Item belt(CS_BASEITEMDATA::CreateNewItem(nullptr, itemrecord::BeltType, 0.0f, 0.0f, 0));
    Item large = baseitemdata_test_New(11);
    // The entry alone fits its length byte, 250 plus 2 being 252. With the type, the flags and the
    // two-byte total the item's record is 257 bytes, too long for the length byte in front of a
    // contained item.
    const Bytes data(250, 2);
    large->SetPropertyBlock(3, 250, data.data());
    // Passed with get() and not release(): a refused item stays with the caller, and its Item
    // still deletes it.
    EXPECT_FALSE(belt->AddContainedItem(large.get())) << "its record is past 255 bytes";
    EXPECT_FALSE(belt->AddContainedItem(nullptr));
    EXPECT_FALSE(belt->AddContainedItem(belt.get()));
    Item small = baseitemdata_test_New(12);
    ASSERT_TRUE(belt->AddContainedItem(small.release()));
    EXPECT_FALSE(belt->SetStackSize(2)) << "a holder of items stays single";
    // Taking an item out returns ownership to the caller, so the pointer goes straight into an
    // Item.
    Item taken(belt->TakeContainedItem(0));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetTypeId(), 12);
    EXPECT_EQ(belt->GetContainedCount(), 0);
    EXPECT_EQ(belt->TakeContainedItem(0), nullptr);
}

TEST_F(ItemRecord, StackSizeAndSplit) {
    Item stack = baseitemdata_test_New(itemtestdefs::Ammo, 3.0f);
    EXPECT_EQ(stack->GetStackSize(), 1);
    EXPECT_EQ(stack->SplitStack(1), nullptr) << "a single item does not split";
    for (std::int32_t bad : {0, -1, itemrecord::MaxStackSize + 1}) EXPECT_FALSE(stack->SetStackSize(bad)) << bad;
    ASSERT_TRUE(stack->SetStackSize(10));
    stack->NewIdentity();
    // A split must take at least one and leave at least one, so of ten the valid sizes are 1 to 9.
    // A refused split leaves the stack as it was.
    for (std::int32_t bad : {0, -3, 10, 11}) EXPECT_EQ(stack->SplitStack(bad), nullptr) << bad;
    EXPECT_EQ(stack->GetStackSize(), 10);

    // The new stack copies type and load, and 10 becomes 3 and 7. It must not share the identity
    // of the stack it came from, as the comparison at the end shows.
    Item part(stack->SplitStack(3));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetStackSize(), 3);
    EXPECT_EQ(stack->GetStackSize(), 7);
    EXPECT_EQ(part->GetTypeId(), itemtestdefs::Ammo);
    EXPECT_EQ(part->GetLoad(), 3.0f);
    std::uint32_t a[3], b[3];
    ASSERT_TRUE(stack->GetIdentity(a));
    ASSERT_TRUE(part->GetIdentity(b));
    EXPECT_NE(std::vector<std::uint32_t>(a, a + 3), std::vector<std::uint32_t>(b, b + 3));
}

TEST_F(ItemRecord, WhichStacksMerge) {
    struct Case {
        const char* what;
        std::uint16_t type;
        std::int32_t count;
        bool merges;
        // Alters the second item just before the comparison. A plain function pointer is enough,
        // since the lambdas capture nothing.
        void (*change)(CS_BASEITEMDATA&);
    };
    const auto none = [](CS_BASEITEMDATA&) {};
    // The ammunition stack starts at 120: 120 plus 129 is 249 and merges, 120 plus 130 is 250 and
    // does not. The other rows stay far below that, so their refusal has to come from the
    // difference they name.
    const Case cases[] = {
        {"same ammunition", itemtestdefs::Ammo, 129, true, none},
        {"together 250", itemtestdefs::Ammo, 130, false, none},
        {"not stackable", itemtestdefs::Rifle, 1, false, none},
        {"no definition", itemtestdefs::Unknown, 1, false, none},
        {"another identity only", itemtestdefs::Ammo, 1, true, [](CS_BASEITEMDATA& i) { i.NewIdentity(); }},
        {"quality values", itemtestdefs::Ammo, 1, false, [](CS_BASEITEMDATA& i) { i.SetQualityValues({5}); }},
        {"another property", itemtestdefs::Ammo, 1, false,
         [](CS_BASEITEMDATA& i) {
             const std::uint8_t b = 1;
             i.SetPropertyBlock(6, 1, &b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item stack = baseitemdata_test_New(c.type);
        if (c.type == itemtestdefs::Ammo) {
            ASSERT_TRUE(stack->SetStackSize(120));
        }
        // One side has an identity and the other none, yet the first row must merge, so identities
        // stay out of the comparison.
        stack->NewIdentity();
        Item other = baseitemdata_test_New(c.type);
        ASSERT_TRUE(other->SetStackSize(c.count));
        c.change(*other);
        EXPECT_EQ(stack->CanStackWith(*other), c.merges);
        // CanStackWith and MergeStack have to agree. A refused merge must leave the count alone,
        // or items would appear from nowhere.
        const std::int32_t before = stack->GetStackSize();
        EXPECT_EQ(stack->MergeStack(*other), c.merges);
        EXPECT_EQ(stack->GetStackSize(), c.merges ? before + c.count : before);
    }
    Item ammo = baseitemdata_test_New(itemtestdefs::Ammo, 2.0f);
    Item otherLoad = baseitemdata_test_New(itemtestdefs::Ammo, 3.0f);
    EXPECT_FALSE(ammo->CanStackWith(*otherLoad));
    EXPECT_FALSE(ammo->CanStackWith(*ammo)) << "not with itself";
}

TEST_F(ItemRecord, ConditionByteIsTheFirstQualityValue) {
    Item item = baseitemdata_test_New(itemtestdefs::Rifle);
    // With no quality values there is no first one to replace. The call refuses and does not
    // create a value.
    EXPECT_FALSE(item->SetConditionByte(9));
    EXPECT_EQ(item->GetQualityCount(), 0);
    item->SetQualityValues({200, 100});
    EXPECT_TRUE(item->SetConditionByte(9));
    EXPECT_EQ(item->GetQualityValue(0), 9);
    EXPECT_EQ(item->GetQualityValue(1), 100);
}

TEST_F(ItemRecord, NewIdentityReplacesTheOld) {
    Item item = baseitemdata_test_New(3);
    std::uint32_t first[3], second[3];
    EXPECT_FALSE(item->GetIdentity(first));
    item->NewIdentity();
    ASSERT_TRUE(item->GetIdentity(first));
    item->NewIdentity();
    ASSERT_TRUE(item->GetIdentity(second));
    EXPECT_NE(std::vector<std::uint32_t>(first, first + 3), std::vector<std::uint32_t>(second, second + 3));
    std::uint8_t length = 0;
    item->FindPropertyBlock(itemrecord::IdentityKind, &length);
    EXPECT_EQ(length, itemrecord::IdentityLength);
    Item destroyed = baseitemdata_test_New(4);
    // The Item gives up its pointer first, because Destroy() ends the item itself and the deleter
    // must not run on it again.
    destroyed.release()->Destroy();
}

}  // namespace
