/*
 * Tests tracks of rotation keys: inserting keys, preparing them, interpolating between them, and
 * storing them as binary or text. A kind number picks the interpolation, 0 linear, 1 slerp and 2
 * squad, and must match the key layout, since squad keys carry an extra control rotation. Slerp
 * and squad tracks need their recompute pass after the keys are in and before sampling; the file
 * readers run it themselves. File tests compare the rotations a track yields between its keys, so
 * the packed forms are judged by the motion they reproduce. A test owns the arrays it makes or
 * reads and frees them.
 */
#include "engine/Actor/qkframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/Actor/keybytes.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"
#include "tests/engine/Actor/keyframefiles.h"
#include "tests/support/engineerrors.h"

namespace qkframetest {

using keyframetest::Bytes;

// Compares the parts with their signs, so q and -q differ here although they are the same
// rotation. The sign tests below depend on that.
void ExpectNear(const kvQuat& actual, const kvQuat& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.W, expected.W, tolerance);
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

kvQuat AboutAxis(kvVector3 axis, float angle) {
    kvQuat q;
    kvQuat_SetFromAxisAngle(&q, &axis, angle);
    return q;
}

kvQuat AboutZ(float angle) { return AboutAxis({0, 0, 1}, angle); }

struct Key {
    float time;
    kvQuat rotation;
};

// Builds a track the caller must free. Linear and slerp share one key layout. No recompute is run,
// so a test that needs continuous signs or squad controls has to do that itself.
kvTKArray* Make(std::int32_t kind, const std::vector<Key>& keys) {
    kvTKArray* array = kind == kvQKFrame_KindSquad ? kvQKFrame_CreateSquad() : kvQKFrame_CreateLinear();
    for (const Key& key : keys) EXPECT_TRUE(kvQKFrame_InsertKeyframe(&array, key.time, &key.rotation, nullptr));
    return array;
}

// For squad tracks alone, as the cast is not checked. The reference points into the array and ends
// with it.
const kvQKSquadKey& Squad(const kvTKArray* keys, std::int32_t index) {
    return *static_cast<const kvQKSquadKey*>(kvTKArray_Element(keys, index));
}

kvQuat Rotation(const kvTKArray* keys, std::int32_t index) {
    kvQuat q;
    // A null time pointer asks for the rotation alone.
    kvQKFrame_Query(keys, index, nullptr, &q);
    return q;
}

std::vector<kvQuat> Samples(const kvTKArray* keys, std::int32_t kind) {
    std::vector<kvQuat> out;
    // Four samples per neighbouring pair: the two ends, the middle and an uneven 0.3. A track of n
    // keys gives 4 * (n - 1) samples, so a single key gives none.
    for (std::int32_t i = 0; i + 1 < keys->count; ++i)
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            kvQuat q;
            const void* a = kvTKArray_Element(keys, i);
            const void* b = kvTKArray_Element(keys, i + 1);
            if (kind == kvQKFrame_KindLinear) kvQKFrame_LinearInterpolate(a, b, t, &q);
            if (kind == kvQKFrame_KindSlerp) kvQKFrame_SlerpInterpolate(a, b, t, &q);
            if (kind == kvQKFrame_KindSquad) kvQKFrame_SquadInterpolate(a, b, t, &q);
            out.push_back(q);
        }
    return out;
}

// Order matters: binary writer, binary reader, text reader.
const keyframetest::KeyFiles kFiles = {kvQKFrame_WriteToBinaryFile, kvQKFrame_CreateFromBinaryFile,
                                        kvQKFrame_CreateFromFile};

void ExpectSameSamples(const kvTKArray* expected, const kvTKArray* actual, std::int32_t kind) {
    const auto e = Samples(expected, kind), a = Samples(actual, kind);
    ASSERT_EQ(a.size(), e.size());
    // Looser than the default tolerance, because a packed rotation is rebuilt from an axis and an
    // angle.
    for (std::size_t i = 0; i < e.size(); ++i) ExpectNear(a[i], e[i], 2e-5f);
}

TEST(QKFrame, InsertModifyAndQuery) {
    kvTKArray* keys = kvQKFrame_CreateLinear();
    // 4 bytes of time and 16 of rotation. The squad key below adds a 16-byte control, which makes
    // 36.
    EXPECT_EQ(keys->elementSize, 20);
    const kvQuat a = AboutZ(0.5f), b = AboutZ(1.0f);
    std::int32_t index = -1;
    EXPECT_TRUE(kvQKFrame_InsertKeyframe(&keys, 1.0f, &a, &index));
    EXPECT_EQ(index, 0);
    // A second key at the same time gives false, yet the index is still written: 1, the place
    // after the key already there.
    EXPECT_FALSE(kvQKFrame_InsertKeyframe(&keys, 1.0f, &b, &index));
    EXPECT_EQ(index, 1);
    kvQKFrame_Modify(keys, 0, &b);
    float time = 0;
    kvQuat q;
    kvQKFrame_Query(keys, 0, &time, &q);
    // Modify replaced the rotation and left the key's time alone.
    EXPECT_EQ(time, 1.0f);
    ExpectNear(q, b);
    Ram_FreeAndNull(&keys);
    kvTKArray* squad = kvQKFrame_CreateSquad();
    EXPECT_EQ(squad->elementSize, 36);
    Ram_FreeAndNull(&squad);
}

TEST(QKFrame, SignContinuityFlipsEachKeyAgainstTheOneBefore) {
    const kvQuat q0 = AboutZ(0.2f), q1 = AboutZ(0.4f), q2 = AboutZ(0.6f);
    kvQuat n1, n2;
    kvQuat_Scale(&q1, -1.0f, &n1);
    kvQuat_Scale(&q2, -1.0f, &n2);
    // q1 is stored negated, q2 not: once q1 is flipped back, q2 must stay as it is.
    kvTKArray* keys = Make(kvQKFrame_KindSlerp, {{0, q0}, {1, n1}, {2, q2}, {3, n2}});
    kvQKFrame_SlerpRecompute(keys);
    ExpectNear(Rotation(keys, 0), q0);
    ExpectNear(Rotation(keys, 1), q1);
    ExpectNear(Rotation(keys, 2), q2);
    // The last key was stored negated. Measured against q2, which kept its sign, its dot product
    // is negative, so it is flipped.
    ExpectNear(Rotation(keys, 3), q2);
    Ram_FreeAndNull(&keys);
}

TEST(QKFrame, SignContinuityIsStableForKeysHalfATurnApart) {
    // Both arcs are equally long: a second recompute (a reload, a path change) must not
    // turn the other way.
    const kvQuat q0 = {0.8f, 0.6f, 0, 0}, q1 = {0, 0, 0.6f, 0.8f};
    // The dot product is 0.8 * 0 + 0.6 * 0 + 0 * 0.6 + 0 * 0.8 = 0. A zero has to count as no
    // flip, otherwise the key would change sign on each recompute.
    kvTKArray* keys = Make(kvQKFrame_KindSlerp, {{0, q0}, {1, q1}});
    kvQKFrame_SlerpRecompute(keys);
    const kvQuat once = Rotation(keys, 1);
    kvQKFrame_SlerpRecompute(keys);
    ExpectNear(Rotation(keys, 1), once);
    // The first pass must leave the key as it was given, too.
    ExpectNear(once, q1);
    Ram_FreeAndNull(&keys);
}

TEST(QKFrame, SquadControls) {
    // About one axis with even steps the neighbours' logarithms cancel: the inner control is the key.
    kvTKArray* keys = Make(kvQKFrame_KindSquad, {{0, AboutZ(0)}, {1, AboutZ(1)}, {2, AboutZ(2)}});
    // The first argument says whether the track loops. Here it does not, so the two end keys take
    // their own rotation as control.
    kvQKFrame_SquadRecompute(0, keys);
    for (std::int32_t i = 0; i < 3; ++i) ExpectNear(Squad(keys, i).Control, Squad(keys, i).Rotation);

    // Wrapping: key 0's neighbours are both key 1, so its control turns back by half a step.
    kvQKFrame_SquadRecompute(1, keys);
    // The wrap steps over the last key, which closes the loop on the first. Seen from key 0, both
    // neighbours are one step of 1 ahead, and their logarithms add up to 2; times -1/4 that is a
    // turn of -0.5.
    ExpectNear(Squad(keys, 0).Control, AboutZ(-0.5f));
    // Seen from key 2 both neighbours are one step behind, so the sum is -2 and the control lies
    // half a step further on.
    ExpectNear(Squad(keys, 2).Control, AboutZ(2.0f + 0.5f));  // neighbours key 1 and key 1
    Ram_FreeAndNull(&keys);

    kvTKArray* uneven = Make(kvQKFrame_KindSquad, {{0, AboutZ(0)}, {1, AboutZ(1)}, {2, AboutAxis({1, 0, 0}, 1)}});
    kvQKFrame_SquadRecompute(0, uneven);
    const kvQuat q0 = AboutZ(0), q1 = AboutZ(1), q2 = AboutAxis({1, 0, 0}, 1);
    // For a rotation of unit length the inverse is just the negated vector part.
    const kvQuat inverse = {q1.W, -q1.X, -q1.Y, -q1.Z};
    kvQuat a, b, sum, e, expected;
    kvQuat_Multiply(&inverse, &q0, &a);
    kvQuat_Multiply(&inverse, &q2, &b);
    kvQuat_Ln(&a, &a);
    kvQuat_Ln(&b, &b);
    kvQuat_Add(&a, &b, &sum);
    // Spells out the inner control by hand: q1 * exp(-(ln(q1^-1 * q0) + ln(q1^-1 * q2)) / 4). The
    // keys turn about different axes here, so the logarithms do not cancel and a wrong order of
    // the products would show.
    kvQuat_Scale(&sum, -0.25f, &sum);
    kvQuat_Exp(&sum, &e);
    kvQuat_Multiply(&q1, &e, &expected);
    ExpectNear(Squad(uneven, 1).Control, expected);
    ExpectNear(Squad(uneven, 0).Control, q0);
    ExpectNear(Squad(uneven, 2).Control, q2);
    Ram_FreeAndNull(&uneven);
}

TEST(QKFrame, Interpolators) {
    const kvQuat q = AboutAxis({0, 1, 0}, 1.2f);
    // The key's fields are time, rotation and control.
    kvQKSquadKey a = {0, q, q};
    kvQKSquadKey b = {1, {-q.W, -q.X, -q.Y, -q.Z}, q};
    kvQuat out;
    kvQKFrame_LinearInterpolate(&a, &b, 0.5f, &out);  // q and -q cancel: no rotation
    // The blend is 0.5q - 0.5q = 0, which has no length to normalise, so the identity is expected
    // in its place.
    ExpectNear(out, {1, 0, 0, 0});
    b.Rotation = AboutZ(1.0f);
    a.Rotation = AboutZ(0.0f);
    kvQKFrame_LinearInterpolate(&a, &b, 0.5f, &out);
    ExpectNear(out, AboutZ(0.5f));
    kvQKFrame_SlerpInterpolate(&a, &b, 0.25f, &out);
    ExpectNear(out, AboutZ(0.25f));
    // Equal ends have an angle of zero between them, where the usual slerp weights would divide by
    // sin(0).
    kvQKFrame_SlerpInterpolate(&a, &a, 0.25f, &out);
    ExpectNear(out, a.Rotation);

    // A control whose W is not a number leaves the plain slerp.
    a.Control = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    // This control lies far from the path, so the result would be off if it were used although the
    // other one is not a number.
    b.Control = AboutAxis({1, 0, 0}, 2.0f);
    kvQKFrame_SquadInterpolate(&a, &b, 0.3f, &out);
    ExpectNear(out, AboutZ(0.3f));
    a.Control = AboutZ(0.0f);
    // The same check with the marker on the second key: one control that is not a number is enough
    // to drop both.
    b.Control = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    kvQKFrame_SquadInterpolate(&a, &b, 0.3f, &out);
    ExpectNear(out, AboutZ(0.3f));

    a.Control = AboutAxis({1, 0, 0}, 0.5f);
    b.Control = AboutAxis({0, 1, 0}, 0.5f);
    kvQuat r, c, expected;
    kvQuat_SlerpNotShortest(&a.Rotation, &b.Rotation, 0.3f, &r);
    kvQuat_SlerpNotShortest(&a.Control, &b.Control, 0.3f, &c);
    // Squad blends the slerp of the rotations with the slerp of the controls by 2t(1 - t), here 2
    // * 0.3 * 0.7 = 0.42. The weight is 0 at both ends, so the curve passes through the keys.
    kvQuat_SlerpNotShortest(&r, &c, 2 * 0.3f * 0.7f, &expected);
    kvQKFrame_SquadInterpolate(&a, &b, 0.3f, &out);
    ExpectNear(out, expected);
    kvQKFrame_SquadInterpolate(&b, &b, 0.3f, &out);
    // The bare formula would go 0.42 of the way towards the control. Between a key and itself the
    // result has to stay on the key's rotation.
    ExpectNear(out, b.Rotation);
}

TEST(QKFrame, CompressionFlags) {
    const struct {
        std::vector<Key> keys;
        // Bit 1 means that all keys turn about a common axis, bit 2 that their times are evenly
        // spaced. A common axis needs at least four keys and even times at least three. An
        // identity key has no axis of its own, so it clears bit 1, as a key about another axis
        // does.
        std::uint32_t flags;
    } cases[] = {
        {{{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutZ(2.0f)}, {3, AboutZ(3.0f)}}, 3},
        {{{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2.5f, AboutZ(2.0f)}, {3, AboutZ(3.0f)}}, 1},
        {{{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutZ(2.0f)}}, 2},  // three keys never share an axis
        {{{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}}, 0},
        {{{0, AboutZ(0.3f)}, {1, AboutZ(0.0f)}, {2, AboutZ(2.0f)}, {3, AboutZ(3.0f)}}, 2},  // the identity
        {{{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutAxis({0, 1, 0}, 2.0f)}, {3, AboutZ(3.0f)}}, 2},
        {{}, 0},
    };
    for (const auto& c : cases) {
        kvTKArray* keys = Make(kvQKFrame_KindLinear, c.keys);
        EXPECT_EQ(kvQKFrame_CompressionFlags(keys), c.flags) << c.keys.size();
        Ram_FreeAndNull(&keys);
    }
}

TEST(QKFrame, BinaryBlockSizesAndHeader) {
    const std::vector<Key> axis = {{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutZ(2.0f)}, {3, AboutZ(3.0f)}};
    const std::vector<Key> full = {{0, AboutZ(0.3f)}, {1, AboutAxis({1, 0, 0}, 1.0f)}, {3, AboutZ(2.0f)}};
    const struct {
        const std::vector<Key>* keys;
        std::int32_t kind;
        std::int32_t looped;
        // Counts the bytes after the size field itself. With a common axis and even times: 8 for
        // header and count, 8 for the two times, 12 for the axis and 4 * 4 for the angles make 44.
        // Squad tracks take the same 44, so controls are not stored.
        std::uint32_t blockSize;
        // Packed by bytes: looped in the lowest, compression flags in the next, kind in the third.
        // 0x20301 is kind 2, flags 3, looped.
        std::uint32_t header;
    } cases[] = {
        {&axis, 0, 0, 44, 0x300},
        {&axis, 2, 1, 44, 0x20301},
        {&full, 1, 0, 8 + 12 + 48, 0x10000},
    };
    for (const auto& c : cases) {
        kvTKArray* keys = Make(c.kind, *c.keys);
        const std::string bytes = kFiles.WriteBinary(keys, c.kind, c.looped);
        ASSERT_EQ(bytes.size(), 4u + c.blockSize);
        EXPECT_EQ(keyframetest::U32At(bytes, 0), c.blockSize);
        EXPECT_EQ(keyframetest::U32At(bytes, 4), c.header);
        EXPECT_EQ(keyframetest::U32At(bytes, 8), c.keys->size());
        // These offsets hold for the common axis form alone: size, header and count take 12 bytes,
        // the two times end at 20, the axis fills 20 to 31 and the angles start at 32.
        if (c.header & 0x100) {
            EXPECT_NEAR(keyframetest::F32At(bytes, 20), 0.0f, 1e-6f);  // the axis after the two times
            EXPECT_NEAR(keyframetest::F32At(bytes, 28), 1.0f, 1e-6f);
            EXPECT_NEAR(keyframetest::F32At(bytes, 32), 0.3f, 1e-5f);  // key 0's angle
        }
        Ram_FreeAndNull(&keys);
    }
}

TEST(QKFrame, BinaryRoundTripKeepsTheSamples) {
    // The sets cover the packed form with axis and even times, the plain form with uneven times
    // and mixed axes, and a track of one key.
    const std::vector<std::vector<Key>> sets = {
        {{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutZ(2.0f)}, {3, AboutZ(3.0f)}},
        {{0, AboutZ(0.3f)}, {0.5f, AboutAxis({1, 0, 0}, 1.0f)}, {2, AboutAxis({0, 0.6f, 0.8f}, 2.5f)}},
        {{0, AboutZ(0.3f)}},
    };
    for (const auto& set : sets)
        for (std::int32_t kind : {0, 1, 2})
            for (std::int32_t looped : {0, 1}) {
                kvTKArray* keys = Make(kind, set);
                // Reading runs the recompute for slerp and squad, so the original needs the same
                // pass before the two can be compared. Squad controls in particular are not in the
                // block and are rebuilt by the reader.
                if (kind == 1) kvQKFrame_SlerpRecompute(keys);
                if (kind == 2) kvQKFrame_SquadRecompute(looped, keys);
                std::int32_t readKind = -1, readLooped = -1;
                kvTKArray* back = kFiles.ReadBinary(kFiles.WriteBinary(keys, kind, looped), &readKind, &readLooped);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(readKind, kind);
                EXPECT_EQ(readLooped, looped);
                ASSERT_EQ(back->count, keys->count);
                EXPECT_EQ(back->elementSize, keys->elementSize);
                ExpectSameSamples(keys, back, kind);
                Ram_FreeAndNull(&back);
                Ram_FreeAndNull(&keys);
            }
}

TEST(QKFrame, BinaryReaderRefusesBadBlocks) {
    // The size must match what flags and count call for. Flags 3 with one key need 8 + 8 + 12 + 4
    // = 32 bytes, so 28 is refused. A size of 0 is turned down on its own, before any header
    // follows. The two cases with a bad interpolation type have a fitting size, so the kind alone
    // is what stops them.
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes(), "Failure to read binary QKFrame header"},
        {Bytes{"\x08\x00"}, "Failure to read binary QKFrame header"},
        {Bytes().U32(0x80000000u).U32(0).U32(0), "Bad Blocksize"},
        {Bytes().U32(9).U32(0).U32(0), "Bad Blocksize"},
        {Bytes().U32(0), "Bad Blocksize"},
        {Bytes().U32(8 + 4 + 12).U32(0).U32(2).F32(0).F32(1).F32(0).F32(0), "Bad Blocksize"},
        {Bytes().U32(8 + 8 + 12).U32(0x300).U32(1).F32(0).F32(1).F32(0).F32(0).F32(1), "Bad Blocksize"},
        {Bytes().U32(8 + 4 + 16).U32(0x30000).U32(1).F32(0).F32(1).F32(0).F32(0).F32(0), "Bad InterpolationType"},
        {Bytes().U32(8).U32(0xFF0000).U32(0), "Bad InterpolationType"},
    };
    for (const auto& c : cases) keyframetest::ExpectRefused(kvQKFrame_CreateFromBinaryFile, c.bytes.data, c.message);
}

TEST(QKFrame, TruncatedBinaryBlocksAreRefused) {
    // Kinds 0 and 2 stand for the two key layouts.
    for (std::int32_t kind : {0, 2}) {
        kvTKArray* keys = Make(kind, {{0, AboutZ(0.3f)}, {1, AboutZ(1.0f)}, {2, AboutZ(2.0f)}, {3, AboutZ(3.0f)}});
        const std::string bytes = kFiles.WriteBinary(keys, kind, 0);
        // Tries each prefix from the empty one to one byte short, so the cut falls inside every
        // field of the block.
        for (std::size_t length = 0; length < bytes.size(); ++length)
            EXPECT_EQ(kFiles.ReadBinary(bytes.substr(0, length)), nullptr) << length;
        Ram_FreeAndNull(&keys);
    }
}

TEST(QKFrame, TextBlocks) {
    std::int32_t kind = -1, looped = -1;
    // The header holds count, kind, compression flags and looped. In the plain form a key line is
    // its time and then W, X, Y, Z.
    kvTKArray* keys = kFiles.ReadText("Keys 2 0 0 0\n0 1 0 0 0\n1.5 0 0 0 1\n", &kind, &looped);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(keys->elementSize, 20);
    ExpectNear(Rotation(keys, 1), {0, 0, 0, 1});
    EXPECT_EQ(kvTKArray_ElementTime(keys, 1), 1.5f);
    Ram_FreeAndNull(&keys);

    // Even times and a common axis: each line holds only the angle.
    keys = kFiles.ReadText("KEYS 3 2 3 1\n1 0.5\n0 0 1\n0.25\n0.5\n1\n", &kind, &looped);
    // The keyword is accepted in capitals as well.
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(looped, 1);
    EXPECT_EQ(keys->elementSize, 36);
    // Even times are stored as a start and a step: 1 + 2 * 0.5 = 2.
    EXPECT_EQ(kvTKArray_ElementTime(keys, 2), 2.0f);
    ExpectNear(Rotation(keys, 1), AboutZ(0.5f));
    EXPECT_FALSE(std::isnan(Squad(keys, 0).Control.W));  // controls were computed
    Ram_FreeAndNull(&keys);

    // The common axis with stored times.
    keys = kFiles.ReadText("Keys 2 1 1 0\n1 0 0\n0 0.5\n2 1.5\n", &kind, &looped);
    ASSERT_NE(keys, nullptr);
    ExpectNear(Rotation(keys, 1), AboutAxis({1, 0, 0}, 1.5f));
    Ram_FreeAndNull(&keys);

    // Slerp keys are made sign-continuous on load.
    keys = kFiles.ReadText("Keys 2 1 0 0\n0 1 0 0 0\n1 -0.9 0 0 -0.43589\n");
    ASSERT_NE(keys, nullptr);
    // The text gives W as -0.9 after a key of W 1, so their dot product is negative and the key
    // comes back negated.
    EXPECT_GT(Rotation(keys, 1).W, 0.0f);
    Ram_FreeAndNull(&keys);
}

TEST(QKFrame, MalformedTextBlocksAreRefused) {
    // Compression flags other than 0 to 3 are refused (256, 4, 5 and -1), as is kind 3. The rest
    // have a header that is too short, numbers missing from the keys, or a count larger than the
    // text can hold.
    const char* cases[] = {
        "",
        "Keys 1 0 256 0\n0 1 0 0 0\n",
        "Keys 1 0 4 0\n0 1 0 0 0\n",  // names no rotation form
        "Keys 1 0 5 0\n0 0 0 1\n0 0.5\n",
        "Keys 1 0 -1 0\n0 1 0 0 0\n",
        "Keys 1 3 0 0\n0 1 0 0 0\n",
        "Keys 1 0 0\n0 1 0 0 0\n",
        "Keys 1 0 0 0\n0 1 0 0\n",
        "Keys 1 0 1 0\n0 0\n0 0.5\n",
        "Keys 1 0 2 0\n1\n1 0 0 0\n",
        "Keys 2 0 0 0\n0 1 0 0 0\n",
        "Keys 5000000 0 0 0\n0 1 0 0 0\n",
        "Keys166666666 1 0 4 ",  // the header ends the file
    };
    for (const char* text : cases) keyframetest::ExpectRefused(kvQKFrame_CreateFromFile, text);
}

TEST(KeyBytes, AStreamReadToItsEndHasNothingLeft) {
    auto file = keyframetest::Memory("Keys");
    char bytes[5];
    // Asks for 5 bytes of a 4-byte stream, so the read fails and leaves the stream at its end.
    EXPECT_FALSE(kvVFile_Read(file.get(), bytes, sizeof bytes));
    // Starts at a value that is not the answer, so the 0 below must have been written by the call.
    std::uint64_t left = 7;
    EXPECT_TRUE(kvkeybytes::BytesLeft(file.get(), &left));
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(kvkeybytes::MoreThanLeft(file.get(), 1)) << "a count of keys after the end is more than is left";
    // With nothing left, a demand for nothing is still met.
    EXPECT_FALSE(kvkeybytes::MoreThanLeft(file.get(), 0));
}

TEST(QKFrame, TextToBinaryToReadKeepsTheSamples) {
    const char* bodies[] = {
        " 0 0\n0 1 0 0 0\n0.5 0.8 0.6 0 0\n1.5 0 0 0.6 0.8\n2 0.6 0 0.8 0\n",
        " 3 0\n0 1\n0 0 1\n0.2\n0.9\n1.7\n2.9\n",
    };
    for (const char* body : bodies)
        for (std::int32_t kind : {0, 1, 2}) {
            // Each body starts with the flags and the looped value that complete the header: the
            // first is the plain form with uneven times, the second the packed form with a start
            // and step.
            const std::string text = "Keys 4 " + std::to_string(kind) + body;
            std::int32_t textKind = -1, looped = -1;
            kvTKArray* keys = kFiles.ReadText(text, &textKind, &looped);
            ASSERT_NE(keys, nullptr) << text;
            SCOPED_TRACE(text);
            std::int32_t readKind = -1;
            // No recompute is needed in between, since the text reader has already prepared the
            // keys. The null drops the looped value.
            kvTKArray* back = kFiles.ReadBinary(kFiles.WriteBinary(keys, textKind, looped), &readKind, nullptr);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(readKind, kind);
            ExpectSameSamples(keys, back, kind);
            Ram_FreeAndNull(&back);
            Ram_FreeAndNull(&keys);
        }
}

TEST(QKFrame, TaggedTextKeys) {
    // A squad key serves all three readers, because time and rotation come first in it as in the
    // shorter key. Its values differ from what the texts hold, so a write shows.
    kvQKSquadKey key = {2.0f, {1, 0, 0, 0}, {1, 0, 0, 0}};
    const struct {
        const char* text;
        bool (*read)(kvVFile*, void*);
        kvQuat rotation;
        kvQuat control;
    } accepted[] = {
        {"QKFL 0 1 0 0\n", kvQKFrame_LinearRead, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {"QKFS 0 0 1 0\n", kvQKFrame_SlerpRead, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {"QKFQ 0 0 0 1 0.5 0.5 0.5 0.5\n", kvQKFrame_SquadRead, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : accepted) {
        kvQKSquadKey read = key;
        auto file = keyframetest::Memory(c.text);
        EXPECT_TRUE(c.read(file.get(), &read)) << c.text;
        ExpectNear(read.Rotation, c.rotation);
        // Linear and slerp texts have no control, so the key's own must survive: those readers may
        // not write past the shorter layout.
        ExpectNear(read.Control, c.control);
        // The time is not part of the tagged text and stays as the caller set it.
        EXPECT_EQ(read.Time, 2.0f);
    }
    const struct {
        const char* text;
        bool (*read)(kvVFile*, void*);
    } refused[] = {
        {"QKFS 0 1 0 0\n", kvQKFrame_LinearRead}, {"QKFL 0 1 0\n", kvQKFrame_LinearRead},
        {"QKF", kvQKFrame_SlerpRead},             {"QKFQ 0 0 0 1 0.5 0.5 0.5\n", kvQKFrame_SquadRead},
        {"QKFQ", kvQKFrame_SquadRead},            {"", kvQKFrame_LinearRead},
    };
    for (const auto& c : refused) {
        kvQKSquadKey read = key;
        auto file = keyframetest::Memory(c.text);
        EXPECT_FALSE(c.read(file.get(), &read)) << c.text;
        // A refused read leaves the rotation untouched, even for the squad text that fails on its
        // last control number, after the whole rotation has been read.
        ExpectNear(read.Rotation, key.Rotation);
    }
}

TEST(QKFrame, WritingRefusesWhatCouldNotReadBack) {
    // A valid track, so the first refusal comes from the stream and the second from the kind.
    kvTKArray* keys = Make(0, {{0, AboutZ(1)}});
    auto readOnly = keyframetest::Memory("");
    EXPECT_FALSE(kvQKFrame_WriteToBinaryFile(readOnly.get(), keys, 0, 0));
    keyframetest::DiskFile disk;
    auto file = disk.Write();
    // Kind 3 is one the binary reader rejects, so the writer must not produce it.
    EXPECT_FALSE(kvQKFrame_WriteToBinaryFile(file.get(), keys, 3, 0));
    EXPECT_FALSE(kvQKFrame_WriteToBinaryFile(file.get(), nullptr, 0, 0));
    Ram_FreeAndNull(&keys);
}

}  // namespace qkframetest
