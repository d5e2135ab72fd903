/*
 * Drives PLAYERAPPMGR through its setters, CommitChanges and its byte streams, and checks what
 * each call leaves visible. The manager holds a current and a committed copy of its slots: setters
 * are measured against the committed one, and CommitChanges moves that reference. WriteAll and
 * ReadAll carry the full state in a fixed slot order, while WriteChanges and ReadChanges carry
 * records of kind, index and payload. The round-trip tests feed one manager's output to a second
 * and compare slots; the others use hand-built streams to pin limits and stopping points.
 */
#include "worldactor/player/playerappmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exception.h"

namespace {

// Takes ints so that a stream literal can mix numbers and characters. Each is cut to its low 8
// bits, so entries belong in 0 to 255.
std::vector<std::byte> playerappmgr_test_Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

std::string playerappmgr_test_Blob(BASEAPPMGR& state, BYTE index) {
    const BYTE* data = nullptr;
    WORD size = 0;
    state.GetBlob(index, &data, &size);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string("<none>");
}

// The size is narrowed to WORD, so 256 reaches SetBlob intact for the limit test, but a string of
// 65536 bytes would arrive as size 0.
void playerappmgr_test_SetBlob(BASEAPPMGR& state, BYTE index, const std::string& bytes) {
    state.SetBlob(index, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<WORD>(bytes.size()));
}

// Every slot of the two managers alike, current values and blob bytes (a blob never
// set and an empty one hold the same nothing).
void playerappmgr_test_ExpectSame(PLAYERAPPMGR& a, PLAYERAPPMGR& b) {
    auto bytes = [](PLAYERAPPMGR& state, BYTE i) {
        const std::string blob = playerappmgr_test_Blob(state, i);
        return blob == "<none>" ? std::string() : blob;
    };
    for (BYTE bit = 0; bit < 8; ++bit) EXPECT_EQ(a.GetFlag(bit), b.GetFlag(bit)) << "flag " << int{bit};
    for (BYTE i = 0; i < PLAYERAPPMGR::Values; ++i) EXPECT_EQ(a.GetValue(i), b.GetValue(i)) << "value " << int{i};
    for (BYTE i = 0; i < PLAYERAPPMGR::Blobs; ++i) EXPECT_EQ(bytes(a, i), bytes(b, i)) << "blob " << int{i};
}

TEST(PlayerAppMgr, ANewManagerHasItsTableCommittedAndReportsNoChange) {
    PLAYERAPPMGR state;
    EXPECT_FALSE(state.HasChanges());
    EXPECT_EQ(state.GetValue(5), 128.0f);
    // These slots start at a nonzero value that is in the committed copy as well, which is why the
    // loop below finds no slot changed.
    for (BYTE i = 10; i <= 16; ++i) EXPECT_EQ(state.GetValue(i), 65535.0f) << int{i};
    EXPECT_EQ(state.GetValue(17), 0.0f);
    for (BYTE i = 0; i < PLAYERAPPMGR::Values; ++i) EXPECT_FALSE(state.IsValueChanged(i)) << int{i};
    EXPECT_EQ(state.GetValue(18), 0.0f) << "past the table";
    // The widths: 1 flag byte, 2+1+2 for values 0-2, one byte each for 3-9, two each
    // for 10-16, a float for 17, then four empty blobs.
    std::vector<std::byte> full;
    state.WriteAll(full);
    // 35 bytes in all. An empty blob still costs its one size byte, which is the last 4 of the
    // sum.
    EXPECT_EQ(full.size(), 1u + 5 + 7 + 14 + 4 + 4);
    std::vector<std::byte> changes;
    state.WriteChanges(changes);
    EXPECT_TRUE(changes.empty());
}

// Value 4 has a tolerance of 5: moves within it are neither changes nor committed, so
// they add up until they reach beyond it and are applied in one step.
TEST(PlayerAppMgr, AValueWithinItsToleranceIsNeitherMarkedNorCommittedSoDriftsAddUp) {
    PLAYERAPPMGR state;
    state.SetValue(4, 3.0f);
    EXPECT_FALSE(state.IsValueChanged(4));
    EXPECT_FALSE(state.HasChanges());
    // This commit must leave the reference at 0. Had it taken the 3, the later 6 would be only 3
    // away and would not be marked.
    state.CommitChanges();
    state.SetValue(4, 5.0f);  // exactly the tolerance from the committed 0
    EXPECT_FALSE(state.IsValueChanged(4)) << "the committed copy stayed 0";
    std::vector<std::byte> changes;
    state.WriteChanges(changes);
    EXPECT_TRUE(changes.empty());
    state.SetValue(4, 6.0f);
    EXPECT_TRUE(state.IsValueChanged(4));
    EXPECT_TRUE(state.HasChanges());
    state.CommitChanges();
    // 10 is 4 away from the committed 6 and so within the tolerance; from the old reference 0 it
    // would have been a change.
    state.SetValue(4, 10.0f);
    EXPECT_FALSE(state.IsValueChanged(4)) << "now measured from 6";
}

TEST(PlayerAppMgr, SetFlagBackToTheCommittedByteAnswersFalseAndKeepsAnEarlierChange) {
    PLAYERAPPMGR state;
    EXPECT_TRUE(state.SetFlag(5, true));
    // The answer says whether the byte now differs from its committed copy: 0x20 against 0 is
    // true, back to 0 is false. It does not say whether this call altered anything.
    EXPECT_FALSE(state.SetFlag(5, false));
    EXPECT_TRUE(state.HasChanges()) << "the earlier change still stands until a commit";
    std::vector<std::byte> changes;
    // HasChanges can therefore be true while WriteChanges adds no bytes, and a caller has to cope
    // with an empty stream.
    state.WriteChanges(changes);
    EXPECT_TRUE(changes.empty()) << "the byte equals its committed copy";
    state.CommitChanges();
    EXPECT_FALSE(state.SetFlag(5, false));
    EXPECT_FALSE(state.HasChanges());
    EXPECT_FALSE(state.SetFlag(8, true)) << "one flag byte only";
}

TEST(PlayerAppMgr, BlobsReportChangesOnlyForOtherBytes) {
    PLAYERAPPMGR state;
    // The length of 4 is given because the plain constructor would stop at the zero, which is part
    // of the blob here.
    playerappmgr_test_SetBlob(state, 1, std::string("Nim\0", 4));
    EXPECT_TRUE(state.IsBlobChanged(1));
    state.CommitChanges();
    playerappmgr_test_SetBlob(state, 1, std::string("Nim\0", 4));
    EXPECT_FALSE(state.IsBlobChanged(1)) << "the same bytes";
    EXPECT_FALSE(state.HasChanges());
    playerappmgr_test_SetBlob(state, 1, std::string("Ana\0", 4));
    EXPECT_TRUE(state.IsBlobChanged(1));
    state.CommitChanges();
    // Emptied from a non-empty state: dirty with size 0.
    state.SetBlob(1, nullptr, 0);
    EXPECT_TRUE(state.IsBlobChanged(1));
    EXPECT_EQ(playerappmgr_test_Blob(state, 1), "");
    EXPECT_TRUE(state.HasChanges());
}

TEST(PlayerAppMgr, ABlobOverTwoHundredFiftyFiveBytesThrowsAndLeavesTheBlob) {
    PLAYERAPPMGR state;
    playerappmgr_test_SetBlob(state, 2, "abcdef");
    state.CommitChanges();
    // 256 is the first size that does not fit the single size byte a blob has in the stream.
    const std::string big(256, 'x');
    // Stays empty if nothing is thrown, so the text comparison below fails in that case too.
    std::string thrown;
    try {
        playerappmgr_test_SetBlob(state, 2, big);
    } catch (const EXCEPTION& e) {
        thrown = e.GetText();
    }
    EXPECT_EQ(thrown, "APPMGRSLOT : Size too big");
    EXPECT_EQ(playerappmgr_test_Blob(state, 2), "abcdef");
    // The size has to be refused before the slot is touched or marked; a change flagged first
    // would show here.
    EXPECT_FALSE(state.HasChanges());
    EXPECT_NO_THROW(playerappmgr_test_SetBlob(state, 2, std::string(255, 'y')));
    EXPECT_EQ(playerappmgr_test_Blob(state, 2).size(), 255u);
}

// The reading side has no size past 255 to refuse, only a size its stream does not
// carry: that blob is left as it was, and so is everything after it.
TEST(PlayerAppMgr, ABlobLongerThanItsStreamIsNotTaken) {
    PLAYERAPPMGR state;
    // The first record sets value 6 to 40. The second claims 200 bytes for blob 1 when only 5
    // follow, so reading ends there and the tail 2, 7, 9 is not tried as a record. The answer is 1
    // even for a stream that was not read to its end.
    EXPECT_EQ(state.ReadChanges(playerappmgr_test_Bytes({2, 6, 40, 3, 1, 200, 'a', 'b', 2, 7, 9})), 1);
    EXPECT_EQ(state.GetValue(6), 40.0f);
    EXPECT_EQ(playerappmgr_test_Blob(state, 1), "<none>");
    EXPECT_EQ(state.GetValue(7), 0.0f);
}

struct StopCase {
    const char* name;
    std::vector<std::byte> stream;
};

// Before the bad record: value 6 to 40. After it: value 7 to 9.
TEST(PlayerAppMgr, ReadChangesStopsAtABadKindOrIndexKeepingTheRecordsBefore) {
    // Kinds are 1 for the flag byte, 2 for a value and 3 for a blob. The bad indexes are the first
    // past each table: flag byte 1 of 1, value 18 of 18, blob 4 of 4.
    const std::vector<StopCase> cases = {
        {"kind 0", playerappmgr_test_Bytes({2, 6, 40, 0, 0, 1, 2, 7, 9})},
        {"kind 4", playerappmgr_test_Bytes({2, 6, 40, 4, 0, 1, 2, 7, 9})},
        {"flag byte 1", playerappmgr_test_Bytes({2, 6, 40, 1, 1, 1, 2, 7, 9})},
        {"value 18", playerappmgr_test_Bytes({2, 6, 40, 2, 18, 1, 2, 7, 9})},
        {"blob 4", playerappmgr_test_Bytes({2, 6, 40, 3, 4, 0, 2, 7, 9})},
        {"index without kind", playerappmgr_test_Bytes({2, 6, 40, 2})},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        PLAYERAPPMGR state;
        EXPECT_EQ(state.ReadChanges(c.stream), 1);
        EXPECT_EQ(state.GetValue(6), 40.0f);
        EXPECT_EQ(state.GetValue(7), 0.0f);
        // The "flag byte 1" stream carries a 1 as its payload; bit 0 would be set if that were
        // applied to flag byte 0.
        EXPECT_EQ(state.GetFlag(0), 0);
    }
}

TEST(PlayerAppMgr, TheFullStateGoesFromOneManagerToAnotherWithEveryWidth) {
    PLAYERAPPMGR sender;
    sender.SetFlag(0, true);
    sender.SetFlag(5, true);
    // Each number fits the width of its slot (300 and 4711 in two bytes, 250 in one), so the
    // receiver can be compared for equality.
    sender.SetValue(0, 300.0f);
    sender.SetValue(1, 250.0f);
    sender.SetValue(2, 4711.0f);
    sender.SetValue(5, 100.0f);
    sender.SetValue(10, 17.0f);
    sender.SetValue(16, 0.0f);
    sender.SetValue(17, -2.75f);
    playerappmgr_test_SetBlob(sender, 0, std::string(15, '\x07'));
    playerappmgr_test_SetBlob(sender, 1, std::string("Nim\0", 4));
    playerappmgr_test_SetBlob(sender, 3, std::string("\x13\0\0\0", 4));
    std::vector<std::byte> full;
    sender.WriteAll(full);

    PLAYERAPPMGR receiver;
    receiver.ReadAll(full);
    EXPECT_TRUE(receiver.HasChanges());
    playerappmgr_test_ExpectSame(sender, receiver);
    // The sender never set blob 2, but the full state carries it with size 0, so the receiver
    // holds an empty blob where the sender has none.
    EXPECT_EQ(playerappmgr_test_Blob(receiver, 2), "") << "an empty blob reads as empty";
    EXPECT_FALSE(receiver.IsValueChanged(4)) << "a value read as it was committed is no change";
    EXPECT_TRUE(receiver.IsValueChanged(17));
    receiver.CommitChanges();
    receiver.ReadAll(full);
    EXPECT_FALSE(receiver.HasChanges()) << "the same state again changes nothing";
}

// On the wire a one-byte value is cut to its low 8 bits and a two-byte value to 16.
TEST(PlayerAppMgr, ValuesAreCutToTheirWireWidth) {
    PLAYERAPPMGR state;
    state.SetValue(1, 300.0f);
    state.SetValue(0, 70000.0f);
    state.SetValue(3, -1.0f);
    std::vector<std::byte> full;
    state.WriteAll(full);
    // An ASSERT, since the indexing below would run past a shorter vector. Byte 0 is the flags, 1
    // and 2 are value 0, 3 is value 1, 4 and 5 are value 2, and 6 is value 3.
    ASSERT_GE(full.size(), 8u);
    EXPECT_EQ(full[1], std::byte{0x70});  // 70000 = 0x11170
    EXPECT_EQ(full[2], std::byte{0x11});
    EXPECT_EQ(full[3], std::byte{44});  // 300 - 256
    EXPECT_EQ(full[6], std::byte{0xFF});  // -1
}

TEST(PlayerAppMgr, TheChangesGoFromOneManagerToAnotherAndOnlyThey) {
    PLAYERAPPMGR sender, receiver;
    sender.SetValue(6, 40.0f);
    sender.SetValue(7, 1.0f);  // within its tolerance of 2: not sent
    sender.SetFlag(3, true);
    sender.SetValue(12, 99.0f);
    sender.SetValue(17, 0.75f);
    playerappmgr_test_SetBlob(sender, 1, "Ann");
    std::vector<std::byte> changes;
    sender.WriteChanges(changes);
    // Flags come first, then values by index, then blobs, whatever the order of the setters.
    // Numbers go low byte first: 99 is 99, 0 and 0.75f, 0x3F400000, is 0, 0, 0x40, 0x3F. A blob
    // has its size before its bytes.
    const std::vector<std::byte> expected = playerappmgr_test_Bytes(
        {1, 0, 0x08, 2, 6, 40, 2, 12, 99, 0, 2, 17, 0, 0, 0x40, 0x3F, 3, 1, 3, 'A', 'n', 'n'});
    EXPECT_EQ(changes, expected);

    EXPECT_EQ(receiver.ReadChanges(changes), 1);
    // GetFlag answers the bit in its place, 0x08 for bit 3, and not 1.
    EXPECT_EQ(receiver.GetFlag(3), 0x08);
    EXPECT_EQ(receiver.GetValue(6), 40.0f);
    EXPECT_EQ(receiver.GetValue(7), 0.0f);
    EXPECT_EQ(receiver.GetValue(12), 99.0f);
    EXPECT_EQ(receiver.GetValue(17), 0.75f);
    EXPECT_EQ(playerappmgr_test_Blob(receiver, 1), "Ann");

    sender.CommitChanges();
    changes.clear();
    sender.WriteChanges(changes);
    EXPECT_TRUE(changes.empty()) << "nothing after the commit";
}

// A stream cut anywhere leaves what was read before the cut and nothing after it.
TEST(PlayerAppMgr, ATruncatedFullStateUpdatesTheSlotsReadSoFar) {
    PLAYERAPPMGR sender;
    sender.SetFlag(1, true);
    // Gives every slot a number other than its starting one (slot 5 gets 6, not 128), so a slot
    // that was read can be told from one that was not.
    for (BYTE i = 0; i < PLAYERAPPMGR::Values; ++i) sender.SetValue(i, static_cast<float>(i + 1));
    playerappmgr_test_SetBlob(sender, 0, "body");
    playerappmgr_test_SetBlob(sender, 1, "name");
    std::vector<std::byte> full;
    sender.WriteAll(full);
    // Bytes per value in stream order, 30 in all. It must follow the manager's own table, or every
    // expected offset after the difference is wrong.
    const int widths[PLAYERAPPMGR::Values] = {2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 4};
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The fresh manager supplies the expected value of slots the cut stream did not reach, as
        // these do not all start at 0.
        PLAYERAPPMGR fresh, receiver;
        receiver.ReadAll(std::span<const std::byte>(full.data(), cut));
        EXPECT_EQ(receiver.GetFlag(1), cut >= 1 ? 2 : 0);
        std::size_t end = 1;
        for (BYTE i = 0; i < PLAYERAPPMGR::Values; ++i) {
            // After this, end is the offset just behind value i. Value 0 ends at 3, so a cut at 2
            // leaves half of it and the slot must keep its old value.
            end += static_cast<std::size_t>(widths[i]);
            EXPECT_EQ(receiver.GetValue(i), cut >= end ? sender.GetValue(i) : fresh.GetValue(i)) << "value " << int{i};
        }
        // Each of these blobs takes 1 size byte and 4 characters. With end at 31, "body" needs a
        // cut of at least 36 and "name" at least 41.
        EXPECT_EQ(playerappmgr_test_Blob(receiver, 0), cut >= end + 5 ? "body" : "<none>");
        EXPECT_EQ(playerappmgr_test_Blob(receiver, 1), cut >= end + 10 ? "name" : "<none>");
    }
}

TEST(PlayerAppMgr, CopyFlagBytesCopiesTheCurrentByteWhenThereIsOne) {
    PLAYERAPPMGR state;
    state.SetFlag(2, true);
    state.SetFlag(4, true);
    // The 0xAA filler shows which bytes a call wrote. Bits 2 and 4 make 0x04 + 0x10 = 0x14, and
    // out[1] must keep its filler throughout.
    BYTE out[2] = {0xAA, 0xAA};
    state.CopyFlagBytes(0, out);
    EXPECT_EQ(out[0], 0xAA);
    state.CopyFlagBytes(1, out);
    EXPECT_EQ(out[0], 0x14);
    EXPECT_EQ(out[1], 0xAA);
    state.CopyFlagBytes(2, out);  // more than the one flag byte
    EXPECT_EQ(out[1], 0xAA);
}

}  // namespace
