/*
 * Checks how an app state manager tracks, commits and reads its flags, values and blobs. A small
 * subclass supplies the slot arrays, and the base class works on them through pointers and counts.
 * Setters and reads mark changes against the last committed state, and CommitChanges makes the
 * current state the new reference.
 */
#include "worldactor/player/baseappmgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two flag bytes, one value of each wire width and one blob.
class SlotTestAppMgr : public BASEAPPMGR {
public:
    SlotTestAppMgr() {
        // The third number is the tolerance and the fourth picks the wire form: 1 is one byte, 2 a
        // 16-bit number, 3 a four-byte float.
        valueSlots[0] = {0.0f, 0.0f, 0.5f, 1};
        valueSlots[1] = {0.0f, 0.0f, 0.5f, 2};
        valueSlots[2] = {0.0f, 0.0f, 2.0f, 3};
        flags = flagSlots;
        flagCount = 2;
        values = valueSlots;
        valueCount = 3;
        blobs = blobSlots;
        blobCount = 1;
        CommitChanges();
    }
    // The slot arrays are gone before the base destructor runs, so the blobs must be freed here.
    ~SlotTestAppMgr() override { FreeBlobs(); }

private:
    APPFLAGSLOT flagSlots[2];
    APPVALUESLOT valueSlots[3];
    APPBLOBSLOT blobSlots[1];
};

std::vector<std::byte> SlotBytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

TEST(BaseAppMgrTest, FlagsAreAddressedByBit) {
    SlotTestAppMgr state;
    EXPECT_TRUE(state.SetFlag(11, true));  // byte 1, mask 8
    // GetFlag returns the mask, not 1. Bit 3 has the same mask in byte 0 and must stay clear.
    EXPECT_EQ(state.GetFlag(11), 8);
    EXPECT_EQ(state.GetFlag(3), 0);
    EXPECT_TRUE(state.HasChanges());
    EXPECT_FALSE(state.SetFlag(16, true));  // past the two bytes
    EXPECT_EQ(state.GetFlag(16), 0);
}

TEST(BaseAppMgrTest, RestoringTheCommittedFlagReportsNoChange) {
    SlotTestAppMgr state;
    EXPECT_TRUE(state.SetFlag(2, true));
    // Back to the committed byte: false, but the earlier change still stands.
    EXPECT_FALSE(state.SetFlag(2, false));
    EXPECT_TRUE(state.HasChanges());
    state.CommitChanges();
    EXPECT_FALSE(state.SetFlag(2, false));
    EXPECT_FALSE(state.HasChanges());
}

TEST(BaseAppMgrTest, AValueMovedByExactlyItsToleranceIsUnchanged) {
    SlotTestAppMgr state;
    state.SetValue(2, 2.0f);
    EXPECT_FALSE(state.IsValueChanged(2));
    EXPECT_FALSE(state.HasChanges());
    // The distance is taken from the committed 0, not from the 2.0 set before, or a step of 0.0625
    // would pass as unchanged.
    state.SetValue(2, 2.0625f);
    EXPECT_TRUE(state.IsValueChanged(2));
    EXPECT_FALSE(state.IsValueChanged(7));
    EXPECT_EQ(state.GetValue(7), 0.0f);
    state.SetValue(7, 5.0f);  // ignored
}

TEST(BaseAppMgrTest, OutOfRangeBlobLeavesTheSize) {
    SlotTestAppMgr state;
    const BYTE* data = reinterpret_cast<const BYTE*>(&state);
    WORD size = 77;
    state.GetBlob(1, &data, &size);
    // The pointer is cleared but the size is not, so callers must test the pointer.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 77);
    EXPECT_FALSE(state.IsBlobChanged(1));
}

TEST(BaseAppMgrTest, ReadsFlagsAndSixteenBitValues) {
    SlotTestAppMgr state;
    std::vector<std::byte> full = SlotBytes({0x05, 0x80, 9, 0x34, 0x12, 0, 0, 0x80, 0x3F, 1, 'z'});
    state.ReadAll(full);
    EXPECT_EQ(state.GetFlag(0), 1);
    EXPECT_EQ(state.GetFlag(2), 4);
    EXPECT_EQ(state.GetFlag(15), 0x80);
    EXPECT_EQ(state.GetValue(0), 9.0f);
    // 0x34, 0x12 is read low byte first: 0x1234 = 4660.
    EXPECT_EQ(state.GetValue(1), 4660.0f);
    EXPECT_EQ(state.GetValue(2), 1.0f);
    EXPECT_TRUE(state.HasChanges());
    state.CommitChanges();
    // A cut flag section stops everything after it.
    state.ReadAll(SlotBytes({0x05}));
    EXPECT_FALSE(state.HasChanges());
    EXPECT_EQ(state.GetValue(1), 4660.0f);
    // Changes: a flag byte record, then a 16-bit value.
    EXPECT_EQ(state.ReadChanges(SlotBytes({1, 1, 0x00, 2, 1, 0xFF, 0xFF})), 1);
    // The record replaces flag byte 1 as a whole, which clears the 0x80 read earlier.
    EXPECT_EQ(state.GetFlag(15), 0);
    EXPECT_EQ(state.GetValue(1), 65535.0f);
}

}  // namespace
