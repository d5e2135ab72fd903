// The shot spawn records: each field at its offset, the short and the custom forms, exact
// sizes only, floats that are not finite refused, and the state record's factor byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "worldactor/shot/shotrecords.h"

namespace {

std::uint32_t shotrecords_test_U(const std::vector<std::byte>& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

float shotrecords_test_F(const std::vector<std::byte>& b, std::size_t at) {
    const std::uint32_t bits = shotrecords_test_U(b, at, 4);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void shotrecords_test_PutF(std::vector<std::byte>& b, std::size_t at, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::byte>(bits >> (8 * i));
}

// Bytes not named by any field stay 0.
void shotrecords_test_ExpectZero(const std::vector<std::byte>& b, std::initializer_list<std::size_t> reserved) {
    for (const std::size_t at : reserved) EXPECT_EQ(b.at(at), std::byte{0}) << "byte " << at;
}

TEST(ShotRecords, TheBulletRecordsFieldsLieAtTheirOffsets) {
    SHOTBULLETRECORD in;
    in.freeShot = 1;
    in.secondFlag = 1;
    in.start = {1.5f, -2.0f, 300.0f};
    in.direction = {0.0f, 0.6f, 0.8f};
    in.targetId = 0x12345;
    in.targetHeight = 17;
    in.factor = 1.25f;
    in.range = 1200.0f;
    in.damageId = 0x0102;
    in.weaponId = 32001;
    in.shotId = 0xBEEF;
    const std::vector<std::byte> shortForm = WriteShotRecord(in, false);
    const std::vector<std::byte> custom = WriteShotRecord(in, true);
    ASSERT_EQ(shortForm.size(), 48u);
    ASSERT_EQ(custom.size(), 52u);
    EXPECT_EQ(std::vector<std::byte>(custom.begin(), custom.begin() + 48), shortForm);
    EXPECT_EQ(shotrecords_test_U(custom, 0, 1), 1u);
    EXPECT_EQ(shotrecords_test_U(custom, 1, 1), 1u);
    EXPECT_EQ(shotrecords_test_F(custom, 4), 1.5f);
    EXPECT_EQ(shotrecords_test_F(custom, 12), 300.0f);
    EXPECT_EQ(shotrecords_test_F(custom, 20), 0.6f);
    EXPECT_EQ(shotrecords_test_U(custom, 28, 4), 0x12345u);
    EXPECT_EQ(shotrecords_test_U(custom, 32, 1), 17u);
    EXPECT_EQ(shotrecords_test_F(custom, 36), 1.25f);
    EXPECT_EQ(shotrecords_test_F(custom, 40), 1200.0f);
    EXPECT_EQ(shotrecords_test_U(custom, 44, 2), 0x0102u);
    EXPECT_EQ(shotrecords_test_U(custom, 46, 2), 32001u);
    EXPECT_EQ(shotrecords_test_U(custom, 48, 2), 0xBEEFu);
    shotrecords_test_ExpectZero(custom, {2, 3, 33, 34, 35, 50, 51});

    SHOTBULLETRECORD out;
    ASSERT_TRUE(ReadShotRecord(custom, &out));
    EXPECT_EQ(out.shotId, 0xBEEF);
    EXPECT_EQ(out.targetId, 0x12345);
    EXPECT_EQ(out.direction.Z, 0.8f);
    ASSERT_TRUE(ReadShotRecord(shortForm, &out));
    EXPECT_EQ(out.shotId, 0) << "the short form carries none";
    EXPECT_EQ(out.weaponId, 32001);
}

TEST(ShotRecords, TheRangeRecordsFieldsLieAtTheirOffsets) {
    SHOTRANGESTATERECORD state;
    state.position = {10, 20, 30};
    state.velocity = {-1, 0, 500};
    state.pitch = -45.0f;
    state.yaw = 270.0f;
    state.orientationExtra = 0xA1B2C3D4u;
    state.damageId = 77;
    state.factor = 2.57f;
    state.weaponId = 0x7D05;
    state.shotId = 0x0203;
    const std::vector<std::byte> s = WriteShotRecord(state, true);
    ASSERT_EQ(s.size(), 43u);
    EXPECT_EQ(WriteShotRecord(state, false).size(), 41u);
    EXPECT_EQ(shotrecords_test_F(s, 8), 30.0f);
    EXPECT_EQ(shotrecords_test_F(s, 20), 500.0f);
    EXPECT_EQ(shotrecords_test_F(s, 24), -45.0f);
    EXPECT_EQ(shotrecords_test_F(s, 28), 270.0f);
    EXPECT_EQ(shotrecords_test_U(s, 32, 4), 0xA1B2C3D4u) << "copied through";
    EXPECT_EQ(shotrecords_test_U(s, 36, 2), 77u);
    EXPECT_EQ(shotrecords_test_U(s, 38, 1), 25u) << "factor x 10, truncated";
    EXPECT_EQ(shotrecords_test_U(s, 39, 2), 0x7D05u);
    EXPECT_EQ(shotrecords_test_U(s, 41, 2), 0x0203u);
    SHOTRANGESTATERECORD back;
    ASSERT_TRUE(ReadShotRecord(s, &back));
    EXPECT_FLOAT_EQ(back.factor, 2.5f);
    EXPECT_EQ(back.orientationExtra, 0xA1B2C3D4u);

    SHOTRANGELAUNCHRECORD launch;
    launch.freeShot = 1;
    launch.position = {1, 2, 3};
    launch.pitch = 10.0f;
    launch.yaw = 20.0f;
    launch.velocity = {0, 0, 1};
    launch.factor = 0.75f;
    launch.reserve = 900.0f;
    launch.damageId = 5;
    launch.weaponId = 6;
    launch.shotId = 7;
    const std::vector<std::byte> l = WriteShotRecord(launch, true);
    ASSERT_EQ(l.size(), 56u);
    EXPECT_EQ(WriteShotRecord(launch, false).size(), 52u);
    EXPECT_EQ(shotrecords_test_U(l, 0, 1), 1u);
    EXPECT_EQ(shotrecords_test_F(l, 12), 3.0f);
    EXPECT_EQ(shotrecords_test_F(l, 16), 10.0f);
    EXPECT_EQ(shotrecords_test_F(l, 20), 20.0f);
    EXPECT_EQ(shotrecords_test_F(l, 36), 1.0f);
    EXPECT_EQ(shotrecords_test_F(l, 40), 0.75f);
    EXPECT_EQ(shotrecords_test_F(l, 44), 900.0f);
    EXPECT_EQ(shotrecords_test_U(l, 48, 2), 5u);
    EXPECT_EQ(shotrecords_test_U(l, 50, 2), 6u);
    EXPECT_EQ(shotrecords_test_U(l, 52, 2), 7u);
    shotrecords_test_ExpectZero(l, {1, 2, 3, 24, 25, 26, 27, 54, 55});
}

TEST(ShotRecords, TheCustomFieldRecordCarriesTheShotIdAndTheBoundActor) {
    SHOTFIELDRECORD field;
    field.position = {4, 5, 6};
    field.factor = 0.1f;
    field.scale = 2.0f;
    field.lifetime = 10.0f;
    field.weaponId = 32150;
    field.shotId = 44;
    field.boundActorId = 0x80000C07u;
    const std::vector<std::byte> f = WriteShotRecord(field, true);
    ASSERT_EQ(f.size(), 36u);
    EXPECT_EQ(WriteShotRecord(field, false).size(), 32u);
    shotrecords_test_ExpectZero(f, {0, 1, 2, 3});
    EXPECT_EQ(shotrecords_test_F(f, 4), 4.0f);
    EXPECT_EQ(shotrecords_test_F(f, 16), 0.1f);
    EXPECT_EQ(shotrecords_test_F(f, 20), 2.0f);
    EXPECT_EQ(shotrecords_test_F(f, 24), 10.0f);
    EXPECT_EQ(shotrecords_test_U(f, 28, 2), 32150u);
    EXPECT_EQ(shotrecords_test_U(f, 30, 2), 44u);
    EXPECT_EQ(shotrecords_test_U(f, 32, 4), 0x80000C07u);
    SHOTFIELDRECORD back;
    ASSERT_TRUE(ReadShotRecord(f, &back));
    EXPECT_EQ(back.boundActorId, 0x80000C07u);
    ASSERT_TRUE(ReadShotRecord(WriteShotRecord(field, false), &back));
    EXPECT_EQ(back.shotId, 0);
    EXPECT_EQ(back.boundActorId, SHOTFIELDRECORD::NoOwner);
}

TEST(ShotRecords, OnlyTheExactSizesAreRead) {
    for (std::size_t size = 0; size <= 60; ++size) {
        const std::vector<std::byte> bytes(size);
        SHOTBULLETRECORD bullet;
        SHOTRANGESTATERECORD state;
        SHOTRANGELAUNCHRECORD launch;
        SHOTFIELDRECORD field;
        SHOTFIELDSTATERECORD fieldState;
        EXPECT_EQ(ReadShotRecord(bytes, &fieldState), size == 17 || size == 23) << size;
        EXPECT_EQ(ReadShotRecord(bytes, &bullet), size == 48 || size == 52) << size;
        EXPECT_EQ(ReadShotRecord(bytes, &state), size == 41 || size == 43) << size;
        EXPECT_EQ(ReadShotRecord(bytes, &launch), size == 52 || size == 56) << size;
        EXPECT_EQ(ReadShotRecord(bytes, &field), size == 32 || size == 36) << size;
    }
}

TEST(ShotRecords, AFloatThatIsNotFiniteRefusesTheRecordAndLeavesTheOutput) {
    struct Case {
        std::size_t size;
        std::size_t at;
        int reader;  // 0 bullet, 1 state, 2 launch, 3 field
    };
    const Case cases[] = {
        {48, 4, 0},  {48, 8, 0},  {48, 16, 0}, {48, 24, 0}, {48, 36, 0}, {52, 40, 0}, {41, 0, 1},
        {43, 12, 1}, {41, 20, 1}, {41, 24, 1}, {41, 28, 1}, {52, 4, 2},  {56, 16, 2}, {52, 20, 2},
        {52, 28, 2}, {52, 40, 2}, {52, 44, 2}, {32, 4, 3},  {36, 16, 3}, {32, 20, 3}, {32, 24, 3},
    };
    for (const Case& c : cases) {
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()}) {
            std::vector<std::byte> bytes(c.size);
            shotrecords_test_PutF(bytes, c.at, bad);
            SHOTBULLETRECORD bullet;
            bullet.range = 7.0f;
            SHOTRANGESTATERECORD state;
            SHOTRANGELAUNCHRECORD launch;
            SHOTFIELDRECORD field;
            const bool read = c.reader == 0   ? ReadShotRecord(bytes, &bullet)
                              : c.reader == 1 ? ReadShotRecord(bytes, &state)
                              : c.reader == 2 ? ReadShotRecord(bytes, &launch)
                                              : ReadShotRecord(bytes, &field);
            EXPECT_FALSE(read) << c.size << " at " << c.at;
            EXPECT_EQ(bullet.range, 7.0f);
        }
    }
    // The copied-through orientation word is no float of the shot's.
    std::vector<std::byte> state(41);
    shotrecords_test_PutF(state, 32, std::numeric_limits<float>::quiet_NaN());
    SHOTRANGESTATERECORD read;
    EXPECT_TRUE(ReadShotRecord(state, &read));
}

TEST(ShotRecords, TheStateFactorByteIsTenthsWithinAByte) {
    const std::pair<float, int> cases[] = {{0.0f, 0},   {0.05f, 0},   {0.1f, 1},  {2.57f, 25},
                                           {25.5f, 255}, {30.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0},
                                           {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& [factor, byte] : cases) EXPECT_EQ(ShotStateFactorByte(factor), byte) << factor;
}

TEST(ShotRecords, TheFieldStateRecordCarriesItsValuesAsBytesAndTheCustomTail) {
    SHOTFIELDSTATERECORD in;
    in.position = {1.5f, -2.0f, 300.25f};
    in.factor = 0.5f;
    in.scale = 1.75f;
    in.lifetime = 30.0f;  // cut to the byte's 25.5 s
    in.weaponId = 0xBEEF;
    in.shotId = 0x1234;
    in.boundActorId = 0xC0000405u;
    const std::vector<std::byte> bytes = WriteShotRecord(in, true);
    ASSERT_EQ(bytes.size(), 23u);
    EXPECT_EQ(shotrecords_test_F(bytes, 0), 1.5f);
    EXPECT_EQ(shotrecords_test_F(bytes, 8), 300.25f);
    EXPECT_EQ(shotrecords_test_U(bytes, 12, 1), 32u);
    EXPECT_EQ(shotrecords_test_U(bytes, 13, 1), 112u);
    EXPECT_EQ(shotrecords_test_U(bytes, 14, 1), 255u);
    EXPECT_EQ(shotrecords_test_U(bytes, 15, 2), 0xBEEFu);
    EXPECT_EQ(shotrecords_test_U(bytes, 17, 2), 0x1234u);
    EXPECT_EQ(shotrecords_test_U(bytes, 19, 4), 0xC0000405u);
    SHOTFIELDSTATERECORD out;
    ASSERT_TRUE(ReadShotRecord(bytes, &out));
    EXPECT_EQ(out.factor, 0.5f);
    EXPECT_EQ(out.scale, 1.75f);
    EXPECT_FLOAT_EQ(out.lifetime, 25.5f);
    EXPECT_EQ(out.shotId, 0x1234);
    EXPECT_EQ(out.boundActorId, 0xC0000405u);
    const std::vector<std::byte> shortForm = WriteShotRecord(in, false);
    ASSERT_EQ(shortForm.size(), 17u);
    ASSERT_TRUE(ReadShotRecord(shortForm, &out));
    EXPECT_EQ(out.shotId, 0) << "the short form has no shot id";
    EXPECT_EQ(out.boundActorId, SHOTFIELDRECORD::NoOwner);
    // Every byte value reads back to itself.
    for (int b = 0; b < 256; ++b) {
        std::vector<std::byte> record(17);
        record[12] = record[13] = record[14] = static_cast<std::byte>(b);
        ASSERT_TRUE(ReadShotRecord(record, &out));
        EXPECT_EQ(WriteShotRecord(out, false), record) << b;
    }
    const std::pair<float, int> cases[] = {{-1.0f, 0}, {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), 255},
                                           {3.999f, 255}, {0.0157f, 1}};
    for (const auto& [factor, byte] : cases) EXPECT_EQ(ShotFieldStateByte(factor, 64.0f), byte) << factor;
}

TEST(ShotRecords, AFieldStateRecordWithAPositionThatIsNotFiniteIsRefused) {
    for (const std::size_t size : {std::size_t{17}, std::size_t{23}}) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{8}}) {
            std::vector<std::byte> bytes(size);
            shotrecords_test_PutF(bytes, at, std::numeric_limits<float>::infinity());
            SHOTFIELDSTATERECORD out;
            out.weaponId = 9;
            EXPECT_FALSE(ReadShotRecord(bytes, &out)) << size << " at " << at;
            EXPECT_EQ(out.weaponId, 9);
            EXPECT_FALSE(CheckShotSpawnRecord(214, bytes));
        }
    }
    EXPECT_TRUE(CheckShotSpawnRecord(214, std::vector<std::byte>(17)));
    EXPECT_FALSE(CheckShotSpawnRecord(214, std::vector<std::byte>(16)));
}

TEST(ShotRecords, TheRecordKindFollowsTheTypeId) {
    EXPECT_EQ(ShotRecordKindOf(10), SHOTRECORDKIND::Bullet);
    EXPECT_EQ(ShotRecordKindOf(537), SHOTRECORDKIND::Bullet);
    EXPECT_EQ(ShotRecordKindOf(15), SHOTRECORDKIND::Range);
    EXPECT_EQ(ShotRecordKindOf(223), SHOTRECORDKIND::Range);
    EXPECT_EQ(ShotRecordKindOf(222), SHOTRECORDKIND::Field);
    EXPECT_EQ(ShotRecordKindOf(35), SHOTRECORDKIND::None) << "mines";
    EXPECT_EQ(ShotRecordKindOf(3), SHOTRECORDKIND::None);
    // 52 bytes: a bullet record for the custom bullets, a launch record for the range shots.
    std::vector<std::byte> bytes(52);
    shotrecords_test_PutF(bytes, 44, std::numeric_limits<float>::quiet_NaN());  // the launch's reserve
    EXPECT_TRUE(CheckShotSpawnRecord(532, bytes));
    EXPECT_FALSE(CheckShotSpawnRecord(15, bytes));
}

}  // namespace
