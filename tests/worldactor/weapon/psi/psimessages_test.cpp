// The psi messages and the target blocks byte for byte: each kind's data, each family's
// block as written and read, the group counts at and above 16, the area point from the
// first bytes or the copy, and the short and foreign messages refused.
#include "worldactor/weapon/psi/psimessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// Takes ints so that expected bytes can be written as bare literals; each is cast to one byte, so
// values belong in 0 to 255.
std::vector<std::byte> psimessages_test_Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// Copies the first n elements into a vector so that fixed arrays and spans compare directly with
// psimessages_test_Bytes. Nothing checks n, so it must not exceed the container's size.
template <class C>
std::vector<std::byte> psimessages_test_Of(const C& bytes, std::size_t n) {
    return std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<long>(n));
}

// Ids run 0x100, 0x101 and so on: the low byte tells the slot and the second byte is nonzero, so a
// swapped byte order or a shifted slot shows up. Callers here pass at most 16.
PSIGROUP psimessages_test_Group(std::size_t count) {
    PSIGROUP group;
    for (std::size_t i = 0; i < count; ++i) group.ids[i] = 0x100 + static_cast<std::uint32_t>(i);
    group.count = count;
    return group;
}

TEST(PsiMessages, EachKindsDataIsLittleEndian) {
    const std::array<std::byte, 5> target{std::byte{4}, std::byte{3}, std::byte{2}, std::byte{1}, std::byte{7}};
    // 1.5f is 0x3FC00000, hence 00 00 C0 3F; the block follows the time unchanged.
    EXPECT_EQ(WritePsiReleased(1.5f, target), psimessages_test_Bytes({0x00, 0x00, 0xC0, 0x3F, 4, 3, 2, 1, 7}));
    EXPECT_EQ(psimessages_test_Of(WritePsiFailed(2.0f), 4), psimessages_test_Bytes({0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(psimessages_test_Of(WritePsiConfirmed(0x11223344u), 4), psimessages_test_Bytes({0x44, 0x33, 0x22, 0x11}));
    const std::vector<std::byte> long_(100, std::byte{9});
    // An overlong block is cut, not refused: 100 bytes in give 4 + 80 = 84 out.
    EXPECT_EQ(WritePsiReleased(0.0f, long_).size(), 4u + PsiMessage::MaxTargetBlock) << "at most 80 block bytes";
}

TEST(PsiMessages, KindAndSizeAreCheckedBeforeAnythingIsRead) {
    // Kind 1 takes four bytes or more, kinds 2 and 9 exactly four; the other kinds listed are
    // refused even at four.
    const struct {
        BYTE kind;
        std::size_t size;
        bool taken;
    } cases[] = {{1, 4, true},  {1, 9, true},  {1, 84, true}, {1, 3, false}, {1, 0, false},
                 {2, 4, true},  {2, 3, false}, {2, 5, false}, {9, 4, true},  {9, 3, false},
                 {9, 8, false}, {0, 4, false}, {3, 4, false}, {8, 4, false}, {255, 4, false}};
    const std::vector<std::byte> bytes(100, std::byte{0});
    for (const auto& c : cases) {
        // A failure names its row by one number: kind 9 with size 8 traces as 9008.
        SCOPED_TRACE(c.kind * 1000 + c.size);
        const auto message = ReadPsiMessage(c.kind, std::span(bytes).first(c.size));
        EXPECT_EQ(message.has_value(), c.taken);
        if (message && c.kind == 1) {
            EXPECT_EQ(message->rest.size(), c.size - 4);
        }
    }
    const auto released = ReadPsiMessage(1, psimessages_test_Bytes({0x00, 0x00, 0xC0, 0x3F, 0xAA}));
    ASSERT_TRUE(released);
    EXPECT_FLOAT_EQ(released->time, 1.5f);
    EXPECT_EQ(released->rest.size(), 1u);
    // The id is read low byte first: 0xFE + 0x03 * 256 = 254 + 768 = 1022.
    const auto confirmed = ReadPsiMessage(9, psimessages_test_Bytes({0xFE, 0x03, 0, 0}));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->targetId, 1022u);
}

TEST(PsiMessages, TheSingleTargetBlockNeedsFiveBytesEachWay) {
    std::array<std::byte, 8> out{};
    EXPECT_EQ(WritePsiTarget({0x0A0B0C0D, 3}, out), 5u);
    EXPECT_EQ(psimessages_test_Of(out, 5), psimessages_test_Bytes({0x0D, 0x0C, 0x0B, 0x0A, 3}));
    // The refused write must also leave the buffer alone, since the read below still expects the
    // first target's id in these same bytes.
    EXPECT_EQ(WritePsiTarget({1, 1}, std::span(out).first(4)), 0u) << "no room";
    const auto read = ReadPsiTarget(std::span<const std::byte>(out).first(5));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->targetId, 0x0A0B0C0Du);
    EXPECT_EQ(read->part, 3);
    EXPECT_FALSE(ReadPsiTarget(std::span<const std::byte>(out).first(4)));
}

TEST(PsiMessages, TheAreaPointIsThreePackedWords) {
    std::array<std::byte, 6> out{};
    EXPECT_EQ(WritePsiPoint({10, 20, -30}, out), 6u);
    // Each coordinate is offset by 0x8000 and stored low byte first: 10 gives 0x800A, -30 gives
    // 0x7FE2.
    EXPECT_EQ(psimessages_test_Of(out, 6), psimessages_test_Bytes({0x0A, 0x80, 0x14, 0x80, 0xE2, 0x7F}));
    const auto point = ReadPsiPoint(out);
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(point->X, 10.0f);
    EXPECT_FLOAT_EQ(point->Y, 20.0f);
    EXPECT_FLOAT_EQ(point->Z, -30.0f);
    EXPECT_FALSE(ReadPsiPoint(std::span<const std::byte>(out).first(5)));
}

TEST(PsiMessages, TheSelfGroupReadsSixteenAndIgnoresACountAboveIt) {
    std::array<std::byte, 80> out{};
    const std::size_t used = WritePsiGroup(psimessages_test_Group(16), out);
    // One count byte and 16 ids of four bytes: 1 + 64 = 65.
    ASSERT_EQ(used, 65u);
    EXPECT_EQ(out[0], std::byte{16});
    EXPECT_EQ(psimessages_test_Of(std::span(out).subspan(1), 8), psimessages_test_Bytes({0, 1, 0, 0, 1, 1, 0, 0}));
    std::size_t taken = 0;
    const auto read = ReadPsiGroup(std::span<const std::byte>(out).first(used), &taken);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count, 16u);
    EXPECT_EQ(read->ids[15], 0x10Fu);
    EXPECT_EQ(taken, used);

    out[0] = std::byte{17};
    // The full 80 bytes are passed, and 17 ids would need 69, so the count causes the refusal and
    // not the length.
    EXPECT_FALSE(ReadPsiGroup(out)) << "a count above 16";
    out[0] = std::byte{3};
    // The count says 3, but the eight bytes hold one whole id and three bytes of the next; the
    // result's count is what was read, not what was claimed.
    const auto cut = ReadPsiGroup(std::span<const std::byte>(out).first(1 + 4 + 3));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->count, 1u) << "an id cut short is not read";
    // The writer stops at an id that no longer fits.
    std::array<std::byte, 10> small{};
    // Two ids take 1 + 2 * 4 = 9 bytes and a third would need 13. The count byte must hold the 2
    // written, not the 5 asked for, or a reader would expect ids that are absent.
    EXPECT_EQ(WritePsiGroup(psimessages_test_Group(5), small), 9u);
    EXPECT_EQ(small[0], std::byte{2});
}

TEST(PsiMessages, TheAreaGroupCarriesThePointTwiceAndReadsACountAboveSixteenAsSixteen) {
    std::array<std::byte, 80> out{};
    const std::size_t used = WritePsiAreaGroup({10, 20, -30}, psimessages_test_Group(16), out);
    // Point at 0, count at 6, the point's copy at 7, ids from 13: 77 bytes in all.
    ASSERT_EQ(used, 6u + 1u + 6u + 64u);
    EXPECT_EQ(psimessages_test_Of(out, 14),
              psimessages_test_Bytes({0x0A, 0x80, 0x14, 0x80, 0xE2, 0x7F, 16, 0x0A, 0x80, 0x14, 0x80, 0xE2, 0x7F, 0x00}));
    PSIAREAGROUP read = ReadPsiAreaGroup(std::span<const std::byte>(out).first(used));
    ASSERT_TRUE(read.point);
    EXPECT_FLOAT_EQ(read.point->Z, -30.0f);
    EXPECT_EQ(read.group.count, 16u);
    EXPECT_EQ(read.group.ids[0], 0x100u);

    std::vector<std::byte> more(out.begin(), out.begin() + static_cast<long>(used));
    more[6] = std::byte{40};
    // Four further ids of filler follow the real 16, so a reader that went past 16 would find
    // bytes to take. Unlike ReadPsiGroup, this reader clamps the count instead of refusing it.
    for (int i = 0; i < 4 * 4; ++i) more.push_back(std::byte{0xEE});
    read = ReadPsiAreaGroup(more);
    EXPECT_EQ(read.group.count, 16u) << "read as 16";
    EXPECT_EQ(read.group.ids[15], 0x10Fu);

    // The copy wins; without it the first point stands.
    std::vector<std::byte> two(out.begin(), out.begin() + 13);
    // Offset 7 is the copy, so the two points now differ and the X read back tells which was used.
    WritePsiPoint({1, 2, 3}, std::span(two).subspan(7));
    read = ReadPsiAreaGroup(two);
    ASSERT_TRUE(read.point);
    EXPECT_FLOAT_EQ(read.point->X, 1.0f);
    read = ReadPsiAreaGroup(std::span<const std::byte>(out).first(6));
    ASSERT_TRUE(read.point);
    EXPECT_FLOAT_EQ(read.point->X, 10.0f);
    EXPECT_EQ(read.group.count, 0u);
    // Half a point yields no point; the result is a plain struct, so callers must test its point
    // before use.
    read = ReadPsiAreaGroup(std::span<const std::byte>(out).first(3));
    EXPECT_FALSE(read.point);
}

}  // namespace
