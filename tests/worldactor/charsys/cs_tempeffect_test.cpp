// The temporary-effect record on its own: its buffer form byte for byte, reading
// buffers that are short, cut or carry no tail, the sign rules of its entries and the
// countdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/debugoutput.h"
#include "worldactor/charsys/cs_tempeffect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ownership of the raw pointer that CreateFromBuffer hands back, so a test frees its record
// even when it ends early. A buffer that yields no record gives a null pointer here, which is why
// callers check for null before using the result.
std::unique_ptr<CS_TEMPEFFECT> Read(const Bytes& bytes) {
    return std::unique_ptr<CS_TEMPEFFECT>(
        CS_TEMPEFFECT::CreateFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// Gives Write exactly the stated room, then shrinks the vector to the byte count Write returns, so
// its size is what was written. The default 64 holds a 6-byte header, up to six 7-byte entries and
// the 10-byte tail (58 bytes); a seventh entry would leave no room for the tail.
Bytes Written(const CS_TEMPEFFECT& effect, std::int32_t room = 64) {
    Bytes bytes(static_cast<std::size_t>(room));
    bytes.resize(static_cast<std::size_t>(effect.Write(bytes.data(), room)));
    return bytes;
}

void PutFloat(Bytes& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Shifting puts the low byte first whatever the host's byte order: 4.0f has the bits
    // 0x40800000 and is appended as 00 00 80 40.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Kind 5, two entries, 12.7 s, applier 7, weapon 0x1234, bound to 4012.
CS_TEMPEFFECT Sample() {
    CS_TEMPEFFECT effect(tempeffect::KindTemporary, 2, 12.7f, 7, 0x1234);
    effect.SetEffectId(4012);
    effect.SetEntry(0, tempeffect::OpAdd, 2.5f, 1002);
    effect.SetEntry(1, tempeffect::OpSubtract, 0.5f, 3500);
    return effect;
}

// Adds up to 30 bytes: a header of 6, two entries of 7 (operation, float value, 16-bit target) and
// a tail of 10 (32-bit applier, 16-bit weapon, float initial duration). Multi-byte fields are low
// byte first, so target 4012, or 0x0FAC, stands as AC 0F. Other tests cut prefixes from this array
// and depend on these offsets.
const Bytes SampleBytes = {
    0x02, 0x05, 0x0C, 0x00, 0xAC, 0x0F,                          // count, kind, 12 s, target 4012
    0x01, 0x00, 0x00, 0x20, 0x40, 0xEA, 0x03,                    // add 2.5 to 1002
    0x02, 0x00, 0x00, 0x00, 0x3F, 0xAC, 0x0D,                    // subtract 0.5 from 3500
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x33, 0x33, 0x4B, 0x41,  // applier 7, weapon, 12.7 s
};

TEST(TempEffectBuffer, GoldenBytesReadBackToTheSameRecord) {
    EXPECT_EQ(Written(Sample()), SampleBytes);

    auto read = Read(SampleBytes);
    ASSERT_NE(read, nullptr);
    // The record already holds these entries, so this second read also shows that reading replaces
    // the list: the count checked below stays 2 and does not grow to 4.
    EXPECT_EQ(read->ReadFromBuffer(SampleBytes.data(), static_cast<std::int32_t>(SampleBytes.size())), 30);
    EXPECT_EQ(read->GetKind(), tempeffect::KindTemporary);
    EXPECT_EQ(read->GetEffectId(), 4012);
    EXPECT_FLOAT_EQ(read->GetLength(), 12.0f) << "the buffer carries whole seconds";
    // The fraction survives because this value comes from the float in the tail, while the running
    // length comes from the 16-bit field in the header.
    EXPECT_FLOAT_EQ(read->GetInitialLength(), 12.7f);
    EXPECT_EQ(read->GetCasterId(), 7);
    EXPECT_EQ(read->GetSourceId(), 0x1234);
    ASSERT_EQ(read->GetEntryCount(), 2);
    std::uint8_t operation = 0;
    float value = 0;
    std::uint16_t target = 0;
    ASSERT_TRUE(read->GetEntry(1, &operation, &value, &target));
    EXPECT_EQ(operation, tempeffect::OpSubtract);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(target, 3500);
    // Written again: the same bytes (the whole seconds were all the buffer had).
    EXPECT_EQ(Written(*read), SampleBytes);
}

TEST(TempEffectBuffer, TheTailIsOptionalAndWhatItLacksIsDefaulted) {
    // No applier and no weapon: no tail, and a reader takes the applier as unknown.
    CS_TEMPEFFECT bare(tempeffect::KindTemporary, 1, 30.0f, 0, 0);
    bare.SetEntry(0, tempeffect::OpAdd, 1.0f, 5);
    const Bytes written = Written(bare);
    // 6 bytes of header and 7 for the one entry; a tail would have made it 23.
    ASSERT_EQ(written.size(), 13u);
    auto read = Read(written);
    ASSERT_NE(read, nullptr);
    // The record was built with applier 0, yet reads back as NoApplier: without a tail, an applier
    // of 0 does not survive the round trip.
    EXPECT_EQ(read->GetCasterId(), tempeffect::NoApplier);
    EXPECT_EQ(read->GetSourceId(), 0);
    EXPECT_FLOAT_EQ(read->GetInitialLength(), 30.0f) << "kept from the header's duration";

    // A header alone: count 0, 9 seconds.
    const Bytes header = {0x00, 0x05, 0x09, 0x00, 0x10, 0x00};
    read = Read(header);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetEntryCount(), 0);
    EXPECT_EQ(read->GetCasterId(), tempeffect::NoApplier);
    EXPECT_EQ(read->GetSourceId(), 0);
    EXPECT_FLOAT_EQ(read->GetInitialLength(), 9.0f);
    EXPECT_EQ(read->GetEffectId(), 16);

    // Applier and weapon but no initial duration.
    Bytes ids(SampleBytes.begin(), SampleBytes.begin() + 26);
    read = Read(ids);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCasterId(), 7);
    EXPECT_EQ(read->GetSourceId(), 0x1234);
    // With the ids present but the float missing, the initial duration is marked unknown. It does
    // not fall back to the header's 12 seconds, as it does when the whole tail is absent.
    EXPECT_FLOAT_EQ(read->GetInitialLength(), tempeffect::UnknownInitialSeconds);
    EXPECT_EQ(read->ReadFromBuffer(ids.data(), 26), 26);
}

TEST(TempEffectBuffer, BytesConsumedStopAtWhatTheBufferReallyCarries) {
    struct Case {
        const char* what;
        std::size_t size;  // of SampleBytes
        std::int32_t consumed;
        std::int32_t entries;
        // Stays 0 when the buffer ends before the last announced entry, and is NoApplier when all
        // entries are there but the ids are not. The two outcomes differ, so a change to the order
        // of the reader's checks shows up here.
        std::int32_t applier;
    };
    // Sizes 20..25 leave 1-5 bytes after the entries: too few for applier and weapon.
    const Case cases[] = {
        {"header only, count 2", 6, 6, 0, 0},   {"one entry of two", 13, 13, 1, 0},
        {"one and a bit", 19, 13, 1, 0},        {"entries, 1 stray byte", 21, 20, 2, tempeffect::NoApplier},
        {"entries, 5 stray", 25, 20, 2, tempeffect::NoApplier}, {"ids, 3 of the float", 29, 26, 2, 7},
        {"all", 30, 30, 2, 7},
    };
    for (const Case& c : cases) {
        const Bytes bytes(SampleBytes.begin(), SampleBytes.begin() + static_cast<std::ptrdiff_t>(c.size));
        auto read = Read(bytes);
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->GetEntryCount(), c.entries) << c.what;
        EXPECT_EQ(read->GetCasterId(), c.applier) << c.what;
        // A fresh record, so the consumed count is measured apart from the one Read made.
        CS_TEMPEFFECT again;
        EXPECT_EQ(again.ReadFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())), c.consumed) << c.what;
    }
    // Shorter than the header: nothing is made, nothing read, nothing changed.
    for (std::int32_t size : {0, 3, 4, 5}) {
        EXPECT_EQ(CS_TEMPEFFECT::CreateFromBuffer(SampleBytes.data(), size), nullptr) << size;
        CS_TEMPEFFECT kept = Sample();
        EXPECT_EQ(kept.ReadFromBuffer(SampleBytes.data(), size), 0) << size;
        EXPECT_EQ(kept.GetEffectId(), 4012);
        // Still 12.7 and not 12: the duration bytes present at sizes 4 and 5 were not applied
        // before the size check refused the buffer.
        EXPECT_FLOAT_EQ(kept.GetLength(), 12.7f);
    }
    EXPECT_EQ(CS_TEMPEFFECT::CreateFromBuffer(nullptr, 30), nullptr);
}

TEST(TempEffectBuffer, AShortBufferLeavesNoStaleOrUnsetEntries) {
    // An effect with four entries of its own reads a buffer that announces three and
    // carries one: it holds that one, nothing of its own and nothing unset.
    CS_TEMPEFFECT effect(tempeffect::KindTemporary, 4, 10.0f, 1, 1);
    // Value 99 and target 1001 occur nowhere in the buffer read below, so an entry left over from
    // before would be recognisable.
    for (std::int32_t i = 0; i < 4; ++i) effect.SetEntry(i, tempeffect::OpAdd, 99.0f, 1001);
    Bytes bytes = {0x03, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x02};
    PutFloat(bytes, 4.0f);
    bytes.push_back(0x05);
    bytes.push_back(0x00);
    bytes.push_back(0x01);  // a byte of the second entry
    // 6 bytes of header plus 7 for the complete entry; the 14th byte, the start of the second
    // entry, is not counted.
    EXPECT_EQ(effect.ReadFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())), 13);
    ASSERT_EQ(effect.GetEntryCount(), 1);
    EXPECT_EQ(effect.Entries()[0].operation, tempeffect::OpSubtract);
    EXPECT_FLOAT_EQ(effect.Entries()[0].value, 4.0f);
    EXPECT_EQ(effect.Entries()[0].target, 5);
    // A marker value: GetEntry must return false for an index past the end and leave the output
    // alone. The other outputs are passed as null.
    std::uint8_t untouched = 42;
    EXPECT_FALSE(effect.GetEntry(1, &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, 42);

    // A full buffer of more entries than the effect had: all of them, zeroed first.
    CS_TEMPEFFECT small(tempeffect::KindTemporary, 1, 1.0f, 0, 0);
    EXPECT_EQ(small.ReadFromBuffer(SampleBytes.data(), 30), 30);
    EXPECT_EQ(small.GetEntryCount(), 2);
    EXPECT_FLOAT_EQ(small.Entries()[0].value, 2.5f);
}

TEST(TempEffectBuffer, ValuesThatAreNotNumbersAreReadAsNothing) {
    Bytes bytes = {0x01, 0x05, 0x05, 0x00, 0x00, 0x00, 0x01};
    PutFloat(bytes, std::numeric_limits<float>::quiet_NaN());
    bytes.push_back(0xEA);
    bytes.push_back(0x03);
    const Bytes ids = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), ids.begin(), ids.end());
    PutFloat(bytes, std::numeric_limits<float>::infinity());
    auto read = Read(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetEntryCount(), 1);
    // The entry itself is kept, with its operation and target; just the value that is not a number
    // becomes zero, so the count still matches the header.
    EXPECT_EQ(read->Entries()[0].value, 0.0f);
    EXPECT_EQ(read->Entries()[0].target, 1002);
    // An infinite initial duration is treated like a missing one, although the tail is complete.
    EXPECT_FLOAT_EQ(read->GetInitialLength(), tempeffect::UnknownInitialSeconds);
}

TEST(TempEffectBuffer, TheDurationIsHeldToSixteenBitsOfWholeSeconds) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        std::uint16_t written;
    };
    // The value is limited to 0..65535 and its fraction dropped, so 0.9 gives 0 and 65535.5 gives
    // 65535. Limiting matters at the ends: plain 16-bit wrapping would turn 70000 into 4464.
    const Case cases[] = {{12.7f, 12},       {0.9f, 0},      {-5.0f, 0},     {-70000.0f, 0},
                          {65535.5f, 65535}, {70000.0f, 65535}, {inf, 65535}, {-inf, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        CS_TEMPEFFECT effect(tempeffect::KindTemporary, 0, c.seconds, 0, 0);
        const Bytes bytes = Written(effect);
        // No entries, and applier and weapon both 0, so the header is the whole buffer and bytes 2
        // and 3 are the duration.
        ASSERT_EQ(bytes.size(), 6u);
        EXPECT_EQ(bytes[2] | bytes[3] << 8, c.written) << c.seconds;
        EXPECT_FLOAT_EQ(Read(bytes)->GetLength(), static_cast<float>(c.written)) << c.seconds;
    }
}

TEST(TempEffectBuffer, ACutWriteCountsTheEntriesItHolds) {
    // Three entries into a room for one: the header says one, and no tail follows that
    // a reader could take for the missing entries.
    CS_TEMPEFFECT cut(tempeffect::KindTemporary, 3, 20.0f, 3, 4);
    // The values run 1, 2, 3, so the last entry that fits has a value equal to the number of
    // entries written, which the loop below relies on.
    for (std::int32_t i = 0; i < 3; ++i) cut.SetEntry(i, tempeffect::OpAdd, 1.0f + static_cast<float>(i), 10);
    for (std::int32_t room : {13, 19, 29}) {
        const Bytes bytes = Written(cut, room);
        // Whole entries that fit after the header: room 13 and room 19 both give one entry and 13
        // bytes, while room 29 gives all three and 27 bytes, with 2 bytes left that are too few
        // for the tail.
        ASSERT_EQ(bytes.size(), 6u + 7u * static_cast<std::size_t>((room - 6) / 7)) << room;
        EXPECT_EQ(bytes[0], (room - 6) / 7) << room;
        auto read = Read(bytes);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetEntryCount(), bytes[0]);
        EXPECT_EQ(read->GetCasterId(), tempeffect::NoApplier) << "no tail behind a cut list";
        EXPECT_FLOAT_EQ(read->Entries().back().value, static_cast<float>(bytes[0]));
    }
    // With room for all three and the tail, all of it.
    EXPECT_EQ(Written(cut, 37).size(), 37u);
    EXPECT_EQ(Written(cut, 36).size(), 27u) << "no room for the whole tail: none of it";
}

TEST(TempEffectBuffer, AHeaderThatDoesNotFitWritesNothing) {
    const CS_TEMPEFFECT effect = Sample();
    for (std::int32_t room : {0, 3, 4, 5}) {
        // Filled with a pattern so that a partly written header would show, even though Write
        // reports 0.
        Bytes bytes(8, 0xEE);
        EXPECT_EQ(effect.Write(bytes.data(), room), 0) << room;
        EXPECT_EQ(bytes, Bytes(8, 0xEE)) << room;
    }
}

TEST(TempEffectBuffer, ReadingAndWritingTellTheDebugger) {
    testsupport::DebugOutputRecorder debug;
    const Bytes written = Written(Sample());
    (void)Read(written);
    const std::vector<std::string> lines = debug.Lines();
    // One line for each Write and one for each read, so the helpers must call them once apiece.
    ASSERT_EQ(lines.size(), 2u);
    // The weapon id 0x1234 is printed in decimal as 4660. Writing reports the exact 12.700,
    // whereas the line for reading shows the 12.000 that the header could carry.
    EXPECT_EQ(lines[0], "CS_TEMPEFFECT: Writing effect to buffer! ApplierID 7, WeaponID 4660, Target 4012, Duration 12.700");
    EXPECT_EQ(lines[1],
              "CS_TEMPEFFECT: Getting effect from buffer! ApplierID 7, WeaponID 4660, Target 4012, Duration 12.000, "
              "Initial Duration 12.700 ");
}

TEST(TempEffectRecord, NegativeValuesAreNormalisedByTheirKind) {
    struct Case {
        std::uint8_t operation;
        float value;
        std::uint8_t stored;
        float storedValue;
    };
    // A negative operation 1 becomes operation 2 with the sign removed, and the reverse: (1, -5)
    // is stored as (2, 5). A negative operation 3 turns into operation 1 with value 0, which adds
    // nothing. Operation 4 keeps its sign, and zero does not count as negative.
    const Case cases[] = {{1, -5.0f, 2, 5.0f}, {2, -5.0f, 1, 5.0f}, {3, -1.0f, 1, 0.0f},
                          {3, 2.0f, 3, 2.0f},  {4, -2.0f, 4, -2.0f}, {1, 0.0f, 1, 0.0f}};
    for (const Case& c : cases) {
        CS_TEMPEFFECT effect(tempeffect::KindTemporary, 1, 5.0f, 0, 0);
        effect.SetEntry(0, c.operation, c.value, 77);
        std::uint8_t operation = 0;
        // Starts at 1 so that an expected 0 must really have been written by GetEntry.
        float value = 1;
        std::uint16_t target = 0;
        ASSERT_TRUE(effect.GetEntry(0, &operation, &value, &target));
        EXPECT_EQ(operation, c.stored) << int{c.operation} << " " << c.value;
        EXPECT_EQ(value, c.storedValue) << int{c.operation} << " " << c.value;
        EXPECT_EQ(target, 77);
    }
}

TEST(TempEffectRecord, OnlyImpermanentKindsRunOut) {
    for (std::uint8_t kind : {4, 6, 7}) {
        CS_TEMPEFFECT effect(kind, 0, 3.0f, 0, 0);
        // A thousand seconds in total against a length of 3: for these kinds Tick neither reports
        // an end nor touches the length.
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(effect.Tick(100.0f)) << int{kind};
        EXPECT_FLOAT_EQ(effect.GetLength(), 3.0f) << int{kind};
    }
    for (std::uint8_t kind : {1, 2, 3, 5}) {
        CS_TEMPEFFECT effect(kind, 0, 10.0f, 0, 0);
        EXPECT_TRUE(effect.Tick(4.0f));
        EXPECT_FLOAT_EQ(effect.GetLength(), 6.0f);
        // 10 - 4 - 6 leaves exactly 0, which still counts as running; the effect ends once the
        // length falls below zero, as the next 0.01 makes it.
        EXPECT_TRUE(effect.Tick(6.0f)) << "nothing left is not yet run out";
        EXPECT_FALSE(effect.Tick(0.01f)) << int{kind};
    }
}

TEST(TempEffectRecord, TheInitialDurationIsThePositiveStart) {
    EXPECT_FLOAT_EQ(CS_TEMPEFFECT(5, 0, 8.5f, 0, 0).GetInitialLength(), 8.5f);
    EXPECT_FLOAT_EQ(CS_TEMPEFFECT(5, 0, -2.0f, 0, 0).GetInitialLength(), 0.0f);
    // A duration that is not a number starts at 0, like a negative one.
    EXPECT_FLOAT_EQ(CS_TEMPEFFECT(5, 0, std::nanf(""), 0, 0).GetInitialLength(), 0.0f);
    CS_TEMPEFFECT applied(5, 2, 1.0f, 0, 0);
    applied.SetApplier(12);
    EXPECT_EQ(applied.GetCasterId(), 12);
    EXPECT_EQ(applied.GetEntryCount(), 2);
    // The constructor makes the two entries itself, and they must be zeroed before any SetEntry
    // call.
    for (const CS_TEMPEFFECTENTRY& e : applied.Entries()) {
        EXPECT_EQ(e.operation, 0);
        EXPECT_EQ(e.value, 0.0f);
        EXPECT_EQ(e.target, 0);
    }
}

}  // namespace
