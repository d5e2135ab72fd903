/*
 * Tests an application state that holds three float values and a blob on two sides, current and
 * committed. Setters and readers fill the current side, and a change means that it differs from
 * the committed side, for values by more than a tolerance of their own. CommitChanges carries the
 * changed parts over, after which the same contents no longer count as a change. ReadAll takes a
 * fixed byte layout and ReadChanges a run of tagged records; both keep what they applied before
 * the input broke off. The helpers below build those inputs byte by byte.
 */
#include "net/wsappmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exception.h"
#include "tests/support/logfolder.h"

namespace {

std::vector<std::byte> AppStateBytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

void AppStateAppendF32(std::vector<std::byte>& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // The cast keeps the low 8 bits of each shift, so the float goes out lowest byte first on any
    // host: 12.5f is 0x41480000 and becomes 00 00 48 41.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::byte>(bits >> shift));
}

std::string AppStateBlobText(WSAPPMGR& state) {
    const BYTE* data = nullptr;
    WORD size = 0;
    state.GetBlob(0, &data, &size);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string("<none>");
}

TEST(WsAppMgrTest, StartsEmptyAndUnchanged) {
    WSAPPMGR state;
    EXPECT_FALSE(state.HasChanges());
    for (BYTE i = 0; i < 3; ++i) {
        EXPECT_EQ(state.GetValue(i), 0.0f);
        EXPECT_FALSE(state.IsValueChanged(i));
    }
    EXPECT_EQ(AppStateBlobText(state), "<none>");
    EXPECT_FALSE(state.IsBlobChanged(0));
    EXPECT_EQ(state.GetFlag(0), 0);  // no flag bytes
    EXPECT_FALSE(state.SetFlag(0, true));
}

TEST(WsAppMgrTest, EachValueHasItsTolerance) {
    struct Case {
        BYTE index;
        float within;
        float beyond;
    };
    // A difference equal to the tolerance is still no change: 5.5 for value 0 and 0.5 for values 1
    // and 2, in either direction. These floats are exact in binary, so the comparison at the limit
    // does not depend on rounding.
    for (const Case& c : {Case{0, 5.5f, 5.75f}, Case{1, 0.5f, 0.75f}, Case{2, -0.5f, -0.75f}}) {
        WSAPPMGR state;
        state.SetValue(c.index, c.within);
        EXPECT_EQ(state.GetValue(c.index), c.within);
        EXPECT_FALSE(state.IsValueChanged(c.index)) << int(c.index);
        EXPECT_FALSE(state.HasChanges()) << int(c.index);
        state.SetValue(c.index, c.beyond);
        EXPECT_TRUE(state.IsValueChanged(c.index)) << int(c.index);
        EXPECT_TRUE(state.HasChanges()) << int(c.index);
    }
}

TEST(WsAppMgrTest, CommitTakesOnlyValuesBeyondTheirTolerance) {
    WSAPPMGR state;
    state.SetValue(0, 4.0f);  // a drift inside 5.5
    state.SetValue(1, 9.0f);
    state.CommitChanges();
    EXPECT_FALSE(state.HasChanges());
    EXPECT_FALSE(state.IsValueChanged(1));
    // Value 0 kept its committed 0, so a further drift of 2 now counts.
    state.SetValue(0, 6.0f);
    // The distance is taken from the committed value: 6 - 0 = 6 exceeds 5.5. Had the commit also
    // taken the drift to 4, the distance would be 2 and no change would show.
    EXPECT_TRUE(state.IsValueChanged(0));
    state.SetValue(1, 9.25f);
    EXPECT_FALSE(state.IsValueChanged(1));
}

TEST(WsAppMgrTest, BlobAssignment) {
    WSAPPMGR state;
    const BYTE abc[] = {'a', 'b', 'c'};
    // The result says nothing about success or change, as the blob is stored all the same;
    // IsBlobChanged is what tells.
    EXPECT_FALSE(state.SetBlob(0, abc, 3));  // always false
    EXPECT_TRUE(state.IsBlobChanged(0));
    EXPECT_EQ(AppStateBlobText(state), "abc");
    state.CommitChanges();
    state.SetBlob(0, abc, 3);
    EXPECT_FALSE(state.IsBlobChanged(0));
    EXPECT_FALSE(state.HasChanges());
    const BYTE xy[] = {'x', 'y'};
    state.SetBlob(0, xy, 2);  // shorter: the buffer is reused
    EXPECT_TRUE(state.IsBlobChanged(0));
    EXPECT_EQ(AppStateBlobText(state), "xy");
    state.CommitChanges();
    // Size 0 with a valid pointer empties the blob and counts as a change, unlike the null pointer
    // further down, which is ignored.
    state.SetBlob(0, xy, 0);
    EXPECT_TRUE(state.IsBlobChanged(0));
    EXPECT_EQ(AppStateBlobText(state), "");
    const std::vector<BYTE> longer(255, 'q');
    // 255 is the largest size accepted, which is also the most that the one-byte length in the
    // wire format can express.
    state.SetBlob(0, longer.data(), 255);
    EXPECT_EQ(AppStateBlobText(state), std::string(255, 'q'));
    // Nothing to copy from: the blob stays as it was.
    state.CommitChanges();
    state.SetBlob(0, nullptr, 4);
    EXPECT_FALSE(state.IsBlobChanged(0));
    EXPECT_EQ(AppStateBlobText(state), std::string(255, 'q'));
}

TEST(WsAppMgrTest, ABlobOver255BytesThrows) {
    testfiles::LogFolder logs;
    WSAPPMGR state;
    const std::vector<BYTE> big(256, 1);
    try {
        state.SetBlob(0, big.data(), 256);
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& error) {
        EXPECT_STREQ(error.GetText(), "APPMGRSLOT : Size too big");
    }
    // The size is checked before anything is stored, so a refused blob leaves the state without
    // one.
    EXPECT_EQ(AppStateBlobText(state), "<none>");
}

TEST(WsAppMgrTest, ClearingResetsContents) {
    WSAPPMGR state;
    const BYTE abc[] = {'a', 'b', 'c'};
    state.SetBlob(0, abc, 3);
    state.SetValue(1, 20.0f);
    state.CommitChanges();
    // Only the current side is cleared: value 1 is 0 against a committed 20, which is why it shows
    // as changed until ClearCommitted zeroes the other side too.
    state.ClearCurrent();
    EXPECT_EQ(state.GetValue(1), 0.0f);
    EXPECT_EQ(AppStateBlobText(state), std::string(3, '\0'));  // zero-filled, size kept
    EXPECT_TRUE(state.IsValueChanged(1));
    state.ClearCommitted();
    EXPECT_FALSE(state.IsValueChanged(1));
    // ClearCommitted also takes away the blob that GetBlob hands out, so the three zero bytes seen
    // above are gone.
    EXPECT_EQ(AppStateBlobText(state), "<none>");
}

// The layout has no tags, so order and widths alone give the bytes their meaning: one byte, a
// four-byte float, one byte, then a length byte and that many blob bytes, here 1 + 4 + 1 + 1 + 3 =
// 10.
TEST(WsAppMgrTest, ReadsTheFullStateInItsWireWidths) {
    WSAPPMGR state;
    std::vector<std::byte> full = AppStateBytes({200});  // value 0: one byte
    AppStateAppendF32(full, 12.5f);                      // value 1: a float
    for (std::byte b : AppStateBytes({7, 3, 'a', 'b', 'c'})) full.push_back(b);  // value 2, then the blob
    state.ReadAll(full);
    EXPECT_EQ(state.GetValue(0), 200.0f);
    EXPECT_EQ(state.GetValue(1), 12.5f);
    EXPECT_EQ(state.GetValue(2), 7.0f);
    EXPECT_EQ(AppStateBlobText(state), "abc");
    EXPECT_TRUE(state.HasChanges());
    EXPECT_TRUE(state.IsBlobChanged(0));
    state.CommitChanges();
    // The same state again brings no change.
    state.ReadAll(full);
    EXPECT_FALSE(state.HasChanges());
}

TEST(WsAppMgrTest, AShortFullStateKeepsWhatWasRead) {
    WSAPPMGR state;
    std::vector<std::byte> cut = AppStateBytes({5});
    AppStateAppendF32(cut, 3.0f);
    cut.resize(cut.size() - 1);  // the float is cut
    state.ReadAll(cut);
    EXPECT_EQ(state.GetValue(0), 5.0f);
    EXPECT_EQ(state.GetValue(1), 0.0f);
    EXPECT_FALSE(state.HasChanges());  // 5 lies inside value 0's tolerance
    // A blob whose bytes are cut is not set.
    std::vector<std::byte> blobCut = AppStateBytes({0});
    AppStateAppendF32(blobCut, 0.0f);
    // The length byte announces 5 bytes but only 2 follow. The blob is taken whole or not at all.
    for (std::byte b : AppStateBytes({0, 5, 'a', 'b'})) blobCut.push_back(b);
    state.ReadAll(blobCut);
    EXPECT_EQ(AppStateBlobText(state), "<none>");
}

TEST(WsAppMgrTest, ReadsChangesUntilAnUnknownRecord) {
    WSAPPMGR state;
    // Each record is a kind, an index and a payload: {2, 2, 40} sets value 2, {3, 0, 2, 'h', 'i'}
    // sets blob 0 with a length of 2, and {2, 1} is followed by a four-byte float for value 1.
    std::vector<std::byte> changes = AppStateBytes({2, 2, 40, 3, 0, 2, 'h', 'i', 2, 1});
    AppStateAppendF32(changes, 77.0f);
    // An index out of range stops the reading: the record after it is not applied.
    for (std::byte b : AppStateBytes({2, 3, 1, 2, 0, 99})) changes.push_back(b);
    EXPECT_EQ(state.ReadChanges(changes), 1);
    EXPECT_EQ(state.GetValue(2), 40.0f);
    EXPECT_EQ(state.GetValue(1), 77.0f);
    EXPECT_EQ(AppStateBlobText(state), "hi");
    // Reading cannot resume after the bad index, so the well-formed record {2, 0, 99} behind it
    // leaves value 0 alone.
    EXPECT_EQ(state.GetValue(0), 0.0f);
    state.CommitChanges();
    // Kind 1 (flag bytes) has no slot here, an unknown kind stops, and so does a cut value.
    EXPECT_EQ(state.ReadChanges(AppStateBytes({1, 0, 5, 2, 2, 9})), 0);
    EXPECT_EQ(state.ReadChanges(AppStateBytes({9, 0, 2, 2, 9})), 0);
    EXPECT_EQ(state.GetValue(2), 40.0f);
    // The first record is applied before the second is found to have 2 of its 4 float bytes. The
    // result is still 1, as it is for empty input, so 1 does not mean that all records were read.
    EXPECT_EQ(state.ReadChanges(AppStateBytes({2, 2, 9, 2, 1, 0, 0})), 1);
    EXPECT_EQ(state.GetValue(2), 9.0f);
    EXPECT_EQ(state.GetValue(1), 77.0f);
    EXPECT_EQ(state.ReadChanges({}), 1);
}

}  // namespace
