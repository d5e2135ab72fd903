// The creation-record reader the factories share: fields at their offsets, and fields
// that reach past the end of the record.
#include <gtest/gtest.h>

#include <cstdint>

#include "gamebase/creationrecord.h"

namespace {

// Writes each field and reads it back at the same offset, then looks at single raw bytes, because
// a writer and a reader that shared a wrong byte order would still agree with each other.
TEST(CreationRecord, FieldsReadLittleEndianAtTheirOffsets) {
    CREATIONRECORDWRITER<32> out;
    int target = 0;
    out.U16(0, 0xBEEF);
    out.U8(2, 0x7A);
    out.I32(4, -5);
    out.Pointer(8, &target);
    out.F32(16, 1.5f);
    out.F32(20, -2.0f);
    out.F32(24, 8.25f);
    out.U32(28, 0x01020304u);
    const CREATIONRECORD record(out.data(), out.size());
    EXPECT_EQ(record.Size(), 32u);
    EXPECT_EQ(record.U16(0), 0xBEEF);
    EXPECT_EQ(static_cast<int>(out.data()[0]), 0xEF) << "low byte first";
    EXPECT_EQ(record.U8(2), 0x7A);
    EXPECT_EQ(record.I32(4), -5);
    EXPECT_EQ(record.Pointer(8), &target);
    EXPECT_FLOAT_EQ(record.F32(16), 1.5f);
    // Takes three floats in a row from offsets 16, 20 and 24, so Y is -2.0 and Z is 8.25.
    const kvVector3 v = record.Vector(16);
    EXPECT_FLOAT_EQ(v.Y, -2.0f);
    EXPECT_FLOAT_EQ(v.Z, 8.25f);
    EXPECT_EQ(record.U32(28), 0x01020304u);
    EXPECT_EQ(static_cast<int>(out.data()[28]), 4);
}

TEST(CreationRecord, AFieldPastTheEndReadsZeroAndNothingIsReadBeyondIt) {
    // The record is the first 6 bytes of a block whose further bytes are all set.
    std::byte block[16];
    // With every byte set, a read past the sixth byte would give a non-zero value instead of the
    // expected 0.
    for (std::byte& b : block) b = std::byte{0xFF};
    const CREATIONRECORD record(block, 6);
    EXPECT_EQ(record.U16(4), 0xFFFF) << "the last whole field";
    EXPECT_EQ(record.U32(4), 0u) << "reaches two bytes past the end";
    EXPECT_EQ(record.U8(6), 0u);
    EXPECT_EQ(record.U64(0), 0u);
    EXPECT_EQ(record.Pointer(0), nullptr);
    // Adding the width 4 to this offset wraps round to 2, which is below 6, so a plain offset +
    // width comparison would let it through.
    EXPECT_EQ(record.U32(static_cast<std::size_t>(-2)), 0u) << "an offset that wraps";
    // 2 + 4 ends exactly at the size of 6 and fits. An empty field may start at the end, at 6, but
    // not at 7.
    EXPECT_TRUE(record.Has(2, 4));
    EXPECT_FALSE(record.Has(3, 4));
    EXPECT_TRUE(record.Has(6, 0));
    EXPECT_FALSE(record.Has(7, 0));
}

TEST(CreationRecord, ANullBlockOrANegativeSizeIsAnEmptyRecord) {
    // The bytes are non-zero, so reading them despite the size would show.
    const std::byte block[4]{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    for (const CREATIONRECORD& record :
         {CREATIONRECORD(nullptr, 4), CREATIONRECORD(block, -4), CREATIONRECORD(block, 0)}) {
        EXPECT_EQ(record.Size(), 0u);
        EXPECT_EQ(record.U32(0), 0u);
        EXPECT_TRUE(record.Bytes().empty());
    }
}

// The number would need bytes 6 to 9 and the pointer, at 8 bytes wide, bytes 1 to 8. Neither may
// leave even its fitting part behind.
TEST(CreationRecord, TheWriterLeavesAFieldThatDoesNotFitUnwritten) {
    CREATIONRECORDWRITER<8> out;
    out.U32(6, 0xFFFFFFFFu);
    out.Pointer(1, &out);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(out.data()[i]), 0) << i;
}

}  // namespace
