/*
 * Exercises tracks of timed vectors from building to storage and back: inserting and editing keys,
 * computing Hermite tangents, sampling between neighbours, and reading and writing the binary and
 * text blocks. Hermite and Linear build a track from a list of Key records, and Samples turns a
 * track into points, so that two tracks are compared by the curve they give and not by their
 * stored fields. Tangents come from kvVKFrame_HermiteRecompute, which must run before a hand-built
 * Hermite track is sampled; tracks read from text already have them. Whoever creates or reads a
 * track frees it with Ram_FreeAndNull.
 */
#include "engine/Actor/vkframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine/ram.h"
#include "tests/engine/Actor/keyframefiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/vecmath_expect.h"

namespace vkframetest {

using keyframetest::Bytes;
using testsupport::ExpectNear;

struct Key {
    float time;
    kvVector3 value;
};

// Insertion takes the address of the array pointer, so the pointer is handed out only after the
// last key is in. The tangents are not to be relied on until kvVKFrame_HermiteRecompute has run on
// the result. A null index means the caller doesn't want the insert position.
kvTKArray* Hermite(const std::vector<Key>& keys) {
    kvTKArray* array = kvVKFrame_CreateHermite();
    for (const Key& key : keys) EXPECT_TRUE(kvVKFrame_InsertKeyframe(&array, key.time, &key.value, nullptr));
    return array;
}

kvTKArray* Linear(const std::vector<Key>& keys) {
    kvTKArray* array = kvVKFrame_CreateLinear();
    for (const Key& key : keys) EXPECT_TRUE(kvVKFrame_InsertKeyframe(&array, key.time, &key.value, nullptr));
    return array;
}

// Valid for Hermite tracks only: their elements are 40 bytes, a time and three vectors, while a
// linear element has 16 and ends before the tangents.
const kvVKHermiteKey& At(const kvTKArray* keys, std::int32_t index) {
    return *static_cast<const kvVKHermiteKey*>(kvTKArray_Element(keys, index));
}

// Samples between and beyond the keys with the interpolator of the kind.
std::vector<kvVector3> Samples(const kvTKArray* keys, std::int32_t kind) {
    std::vector<kvVector3> out;
    // A track of n keys gives (n - 1) × 5 points, so 4 keys give 15; fewer than two keys give an
    // empty list. The step at 1.25 lies past the second key and checks extrapolation as well.
    for (std::int32_t i = 0; i + 1 < keys->count; ++i)
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f, 1.25f}) {
            kvVector3 v;
            if (kind == kvVKFrame_KindLinear)
                kvVKFrame_LinearInterpolate(kvTKArray_Element(keys, i), kvTKArray_Element(keys, i + 1), t, &v);
            else
                kvVKFrame_HermiteInterpolate(kvTKArray_Element(keys, i), kvTKArray_Element(keys, i + 1), t, &v);
            out.push_back(v);
        }
    return out;
}

// The writer and the two readers travel together, so the tests can go from bytes or text to a
// track and back without handling streams themselves.
const keyframetest::KeyFiles kFiles = {kvVKFrame_WriteToBinaryFile, kvVKFrame_CreateFromBinaryFile,
                                        kvVKFrame_CreateFromFile};

TEST(VKFrame, InsertModifyAndQuery) {
    kvTKArray* keys = kvVKFrame_CreateLinear();
    // A linear element is one float of time and three of value, 4 × 4 = 16 bytes.
    ASSERT_EQ(keys->elementSize, 16);
    const kvVector3 a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9};
    std::int32_t index = -1;
    EXPECT_TRUE(kvVKFrame_InsertKeyframe(&keys, 2.0f, &a, &index));
    EXPECT_EQ(index, 0);
    // Keys are kept in time order whatever the order of insertion: time 1 goes in front of time 2
    // and takes index 0, which moves the older key to index 1.
    EXPECT_TRUE(kvVKFrame_InsertKeyframe(&keys, 1.0f, &b, &index));
    EXPECT_EQ(index, 0);
    // A time this close to the existing 2.0 counts as taken. The insert is refused and the count
    // stays at 2, yet the index is still written: 2, one past the key it collided with.
    EXPECT_FALSE(kvVKFrame_InsertKeyframe(&keys, 2.000001f, &c, &index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(keys->count, 2);
    // Modify replaces the value and leaves the time alone, so the order of the keys can't be
    // broken through it.
    kvVKFrame_Modify(keys, 1, &c);
    float time = 0;
    kvVector3 value;
    kvVKFrame_Query(keys, 1, &time, &value);
    EXPECT_EQ(time, 2.0f);
    ExpectNear(value, c);
    kvVKFrame_Query(keys, 0, &time, &value);
    EXPECT_EQ(time, 1.0f);
    ExpectNear(value, b);
    Ram_FreeAndNull(&keys);
    kvTKArray* hermite = kvVKFrame_CreateHermite();
    EXPECT_EQ(hermite->elementSize, 40);
    Ram_FreeAndNull(&hermite);
}

TEST(VKFrame, HermiteTangentsOfOneTwoAndThreeKeys) {
    const kvVector3 zero = {0, 0, 0};
    {
        // A lone key has no neighbour to take a difference from, so both tangents are zero.
        kvTKArray* keys = Hermite({{0.0f, {3, 4, 5}}});
        kvVKFrame_HermiteRecompute(1, false, keys);
        ExpectNear(At(keys, 0).InTangent, zero);
        ExpectNear(At(keys, 0).OutTangent, zero);
        Ram_FreeAndNull(&keys);
    }
    {
        kvTKArray* keys = Hermite({{0.0f, {1, 2, 3}}, {1.0f, {4, 0, -1}}});
        kvVKFrame_HermiteRecompute(1, false, keys);  // two keys never wrap
        // With two keys each tangent is the plain difference of the values: 4 - 1, 0 - 2 and -1 -
        // 3.
        const kvVector3 d = {3, -2, -4};
        for (std::int32_t i : {0, 1}) {
            ExpectNear(At(keys, i).InTangent, d);
            ExpectNear(At(keys, i).OutTangent, d);
        }
        Ram_FreeAndNull(&keys);
    }
    {
        // Wrapping: key 1 is both neighbours of key 0 (at times -1 and 1), so key 0 is flat.
        kvTKArray* keys = Hermite({{0.0f, {0, 0, 0}}, {1.0f, {2, 0, 0}}, {2.0f, {4, 0, 0}}});
        // Key 1 in the middle sees a difference of 4 - 0 over equal gaps, so half of it, 2, goes
        // to each side.
        kvVKFrame_HermiteRecompute(1, false, keys);
        ExpectNear(At(keys, 0).InTangent, zero);
        ExpectNear(At(keys, 0).OutTangent, zero);
        ExpectNear(At(keys, 1).InTangent, {2, 0, 0});
        ExpectNear(At(keys, 1).OutTangent, {2, 0, 0});
        ExpectNear(At(keys, 2).InTangent, zero);
        ExpectNear(At(keys, 2).OutTangent, zero);
        // Looped values other than exactly 1 do not wrap.
        kvVKFrame_HermiteRecompute(2, false, keys);
        // Without wrapping the end keys fall back to the difference to their one neighbour, 2 - 0
        // and 4 - 2.
        ExpectNear(At(keys, 0).OutTangent, {2, 0, 0});
        ExpectNear(At(keys, 2).InTangent, {2, 0, 0});
        Ram_FreeAndNull(&keys);
    }
}

TEST(VKFrame, HermiteTangentsSplitByTheNeighbourTimes) {
    kvTKArray* keys = Hermite({{0.0f, {0, 0, 0}}, {1.0f, {1, 0, 0}}, {3.0f, {6, 0, 0}}});
    kvVKFrame_HermiteRecompute(0, false, keys);
    // The end keys take the difference to their one neighbour, 1 - 0 = 1 here and 6 - 1 = 5 at key
    // 2. The middle key shares its difference of 6 by the gaps: 6 × 1/3 = 2 before it and 6 × 2/3
    // = 4 after it.
    ExpectNear(At(keys, 0).OutTangent, {1, 0, 0});
    ExpectNear(At(keys, 1).InTangent, {2, 0, 0});  // D = 6 over a span of 3, one third before
    ExpectNear(At(keys, 1).OutTangent, {4, 0, 0});
    ExpectNear(At(keys, 2).InTangent, {5, 0, 0});
    // Wrapping: key 0's previous is key 1 at 0 - (3 - 1) = -2, its next key 1 at 1.
    // Key 2's previous is key 1 at 1, its next key 1 at 3 + 1 = 4.
    kvVKFrame_HermiteRecompute(1, false, keys);
    ExpectNear(At(keys, 0).InTangent, {0, 0, 0});
    ExpectNear(At(keys, 2).OutTangent, {0, 0, 0});
    // With the second argument true the tangents are zero whatever the values are. Interpolation
    // kind 2 stands for such tracks in the file tests below.
    kvVKFrame_HermiteRecompute(0, true, keys);
    for (std::int32_t i = 0; i < 3; ++i) {
        ExpectNear(At(keys, i).InTangent, {0, 0, 0});
        ExpectNear(At(keys, i).OutTangent, {0, 0, 0});
    }
    Ram_FreeAndNull(&keys);
}

// The keys are written straight into the array because kvVKFrame_InsertKeyframe refuses a time
// that is already taken. With all times at 1 the middle key's neighbours span 0, so dividing the
// gap by the span would be 0 / 0.
TEST(VKFrame, NeighboursAtOneTimeGiveFiniteTangents) {
    // Stored files may repeat a time; the tangents must not become NaN.
    kvTKArray* keys = kvTKArray_CreateEmpty(sizeof(kvVKHermiteKey), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<kvVKHermiteKey*>(kvTKArray_Element(keys, i));
        key->Time = 1.0f;
        key->Value = {float(i), 0, 0};
    }
    kvVKFrame_HermiteRecompute(0, false, keys);
    EXPECT_TRUE(std::isfinite(At(keys, 1).InTangent.X));
    EXPECT_TRUE(std::isfinite(At(keys, 1).OutTangent.X));
    Ram_FreeAndNull(&keys);
}

TEST(VKFrame, Interpolators) {
    // The fields run time, value, incoming tangent, outgoing tangent. Between a and b only a's
    // outgoing and b's incoming tangent may count, so the other two are set to 9 and would show in
    // the result if they were mixed up.
    kvVKHermiteKey a = {0.0f, {0, 0, 0}, {9, 9, 9}, {1, 0, 0}};
    kvVKHermiteKey b = {1.0f, {4, 8, -4}, {0, 2, 0}, {9, 9, 9}};
    kvVector3 out;
    kvVKFrame_LinearInterpolate(&a, &b, 0.25f, &out);
    ExpectNear(out, {1, 2, -1});
    kvVKFrame_LinearInterpolate(&a, &b, 1.5f, &out);  // not clamped
    ExpectNear(out, {6, 12, -6});
    kvVKFrame_LinearInterpolate(&a, &a, 0.7f, &out);
    ExpectNear(out, a.Value);

    kvVKFrame_HermiteInterpolate(&a, &b, 0.0f, &out);
    ExpectNear(out, a.Value);
    kvVKFrame_HermiteInterpolate(&a, &b, 1.0f, &out);
    ExpectNear(out, b.Value);
    // t = 0.5: h = 0.5, a's outgoing tangent weighs 0.125, b's incoming -0.125.
    kvVKFrame_HermiteInterpolate(&a, &b, 0.5f, &out);
    ExpectNear(out, {2.0f + 0.125f, 4.0f - 0.25f, -2.0f});
    // With one key at both ends the result is its value and the tangents are left out. Blending
    // them would add 0.125 × 9 = 1.125 to X.
    kvVKFrame_HermiteInterpolate(&b, &b, 0.5f, &out);
    ExpectNear(out, b.Value);
}

TEST(VKFrame, BinaryBlockSizesAndHeader) {
    // A block is its size, a header word, the key count and then the keys. The header holds looped
    // in the low bits, 0x200 for even times and the kind from bit 16 up, so kind 1, even and
    // looped gives 0x10201. Even times store a first time and a gap in place of one time per key:
    // 8 + 8 + 3 × 12 = 52 bytes against 8 + 3 × 16 = 56. With two keys both forms take 40 bytes
    // and the plain one is used.
    const struct {
        std::vector<Key> keys;
        std::int32_t kind;
        std::int32_t looped;
        std::uint32_t blockSize;
        std::uint32_t header;
    } cases[] = {
        {{{0, {1, 2, 3}}, {0.5f, {4, 5, 6}}, {1, {7, 8, 9}}}, 0, 0, 52, 0x200},
        {{{0, {1, 2, 3}}, {0.5f, {4, 5, 6}}, {1, {7, 8, 9}}}, 1, 1, 52, 0x10201},
        {{{0, {1, 2, 3}}, {1, {4, 5, 6}}}, 2, 0, 40, 0x20000},
        {{{0, {1, 2, 3}}, {1, {4, 5, 6}}, {3, {7, 8, 9}}}, 0, 1, 56, 0x1},
        {{}, 0, 0, 8, 0},
    };
    for (const auto& c : cases) {
        kvTKArray* keys = c.kind == 0 ? Linear(c.keys) : Hermite(c.keys);
        const std::string bytes = kFiles.WriteBinary(keys, c.kind, c.looped);
        // The size word doesn't count itself, hence the extra 4 bytes.
        ASSERT_EQ(bytes.size(), 4u + c.blockSize);
        EXPECT_EQ(keyframetest::U32At(bytes, 0), c.blockSize);
        EXPECT_EQ(keyframetest::U32At(bytes, 4), c.header);
        EXPECT_EQ(keyframetest::U32At(bytes, 8), c.keys.size());
        if (c.header & 0x200) {
            // Offset 12 holds the first time and offset 16 the gap, with the values following
            // directly.
            EXPECT_EQ(keyframetest::F32At(bytes, 12), 0.0f);
            EXPECT_EQ(keyframetest::F32At(bytes, 16), 0.5f);
            EXPECT_EQ(keyframetest::F32At(bytes, 20), 1.0f);  // the first value's X
        }
        Ram_FreeAndNull(&keys);
    }
}

TEST(VKFrame, BinaryRoundTripKeepsTheSamples) {
    const std::vector<Key> source = {{0, {1, 2, 3}}, {0.5f, {4, -5, 6}}, {1, {7, 8, 0}}, {2.5f, {0, 1, 1}}};
    for (std::int32_t kind : {0, 1, 2})
        for (std::int32_t looped : {0, 1}) {
            kvTKArray* keys = kind == 0 ? Linear(source) : Hermite(source);
            // The block has no room for tangents, so the reader has to compute them again from
            // kind and looped. The source track needs the same settings here or the curves would
            // differ.
            if (kind != 0) kvVKFrame_HermiteRecompute(looped, kind == 2, keys);
            std::int32_t readKind = -1, readLooped = -1;
            kvTKArray* back = kFiles.ReadBinary(kFiles.WriteBinary(keys, kind, looped), &readKind, &readLooped);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(readKind, kind);
            EXPECT_EQ(readLooped, looped);
            ASSERT_EQ(back->count, keys->count);
            const auto expected = Samples(keys, kind), actual = Samples(back, kind);
            for (std::size_t i = 0; i < expected.size(); ++i) ExpectNear(actual[i], expected[i]);
            Ram_FreeAndNull(&back);
            Ram_FreeAndNull(&keys);
        }
}

TEST(VKFrame, BinaryReaderRefusesBadBlocks) {
    // The words are the block size, the header and the key count. In the row with 0x40000000 keys,
    // 16 bytes a key make 0x400000000, whose low 32 bits are 0, so a size check done in 32 bits
    // would let the block through.
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes(), "Failure to read binary VKFrame header"},
        {Bytes().U32(0xFFFFFFF0u).U32(0).U32(0), "Bad Blocksize"},          // negative
        {Bytes().U32(100).U32(0).U32(1), "Bad Blocksize"},                  // beyond the file
        {Bytes().U32(4).U32(0), "Bad Blocksize"},                           // no room for the count
        {Bytes().U32(8).U32(0).U32(2), "Bad Blocksize"},                    // two keys announced, none held
        {Bytes().U32(24).U32(0).U32(0x40000000).F32(0).F32(0).F32(0).F32(0), "Bad Blocksize"},
        {Bytes().U32(16).U32(0x200).U32(1).F32(0), "Bad Blocksize"},        // even times need two floats
        {Bytes().U32(8).U32(0x30000).U32(0), "Bad InterpolationType"},
    };
    for (const auto& c : cases) keyframetest::ExpectRefused(kvVKFrame_CreateFromBinaryFile, c.bytes.data, c.message);
}

TEST(VKFrame, TruncatedBinaryBlocksAreRefused) {
    kvTKArray* keys = Hermite({{0, {1, 2, 3}}, {1, {4, 5, 6}}, {3, {7, 8, 9}}});
    const std::string bytes = kFiles.WriteBinary(keys, 1, 0);
    // Each shorter prefix of the 60 bytes must be refused, wherever the cut falls: in the size,
    // the header, the count or a key. The whole string is read afterwards to show that the cut
    // alone was the cause.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(kFiles.ReadBinary(bytes.substr(0, length)), nullptr) << length;
    kvTKArray* whole = kFiles.ReadBinary(bytes);
    EXPECT_NE(whole, nullptr);
    Ram_FreeAndNull(&whole);
    Ram_FreeAndNull(&keys);
}

TEST(VKFrame, ABlockLongerThanItsKeysIsReadAndSkipped) {
    Bytes bytes;
    // The size is 8 for header and count, 16 for one linear key and 4 surplus bytes. The reader
    // must go on to the end that the size announces, or the read of "next" below would start
    // inside the surplus.
    bytes.U32(8 + 16 + 4).U32(0).U32(1).F32(2.0f).F32(1).F32(2).F32(3).U32(0xDEADBEEF);
    bytes.data += "next";
    auto file = keyframetest::Memory(bytes.data);
    // Callers that don't need the kind and the looped value may pass null for both.
    kvTKArray* keys = kvVKFrame_CreateFromBinaryFile(file.get(), nullptr, nullptr);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kvTKArray_ElementTime(keys, 0), 2.0f);
    char rest[4];
    EXPECT_TRUE(kvVFile_Read(file.get(), rest, 4));
    EXPECT_EQ(std::string(rest, 4), "next");
    Ram_FreeAndNull(&keys);
}

TEST(VKFrame, TextBlocks) {
    std::int32_t kind = -1, looped = -1;
    // The first line gives the key count, the kind, the flags and looped. Each following line is
    // then a time and a value.
    kvTKArray* keys = kFiles.ReadText("Keys 3 0 0 0\n0 1 2 3\n0.5 4 5 6\n2 7 8 9\n", &kind, &looped);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(looped, 0);
    EXPECT_EQ(keys->elementSize, 16);
    float time = 0;
    kvVector3 value;
    kvVKFrame_Query(keys, 2, &time, &value);
    EXPECT_EQ(time, 2.0f);
    ExpectNear(value, {7, 8, 9});
    Ram_FreeAndNull(&keys);

    // Even times: key i at i × gap + first; other flag bits are ignored; looped is kept as read.
    keys = kFiles.ReadText("kEyS 3 1 7 5\n0.5 0.25\n1 2 3\n4 5 6\n7 8 9\n", &kind, &looped);
    // The tag matches in any letter case. Flags 7 include bit 2, which announces a line with first
    // time and gap, so the times are 0.5, 0.75 and 1.0 and the key lines hold values only.
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(looped, 5);
    EXPECT_EQ(keys->elementSize, 40);
    EXPECT_EQ(kvTKArray_ElementTime(keys, 1), 0.75f);
    EXPECT_EQ(kvTKArray_ElementTime(keys, 2), 1.0f);
    ExpectNear(At(keys, 1).InTangent, {3, 3, 3});  // tangents were recomputed
    Ram_FreeAndNull(&keys);

    keys = kFiles.ReadText("Keys 2 2 0 0\r\n0 1 1 1\r\n1 2 2 2\r\n", &kind, &looped);
    ASSERT_NE(keys, nullptr);
    // Kind 2 has flat tangents although the values rise from 1 to 2. The lines end in CR LF here,
    // which must read like LF alone.
    ExpectNear(At(keys, 0).OutTangent, {0, 0, 0});
    Ram_FreeAndNull(&keys);

    keys = kFiles.ReadText("Keys 0 0 0 0\n");
    // No keys is a valid block: the result is an empty track, not null, and it has to be freed
    // like any other.
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->count, 0);
    Ram_FreeAndNull(&keys);
}

TEST(VKFrame, MalformedTextBlocksAreRefused) {
    // Besides wrong tags, kinds and counts, the rows cover an even-times line with one number
    // where two are needed, a count that doesn't fit 32 bits, and a count of 1000000 with a single
    // key behind it.
    const char* cases[] = {
        "",
        "Key 1 0 0 0\n0 1 2 3\n",
        "Keys 1 3 0 0\n0 1 2 3\n",
        "Keys 1 -1 0 0\n0 1 2 3\n",
        "Keys 1 0 0\n0 1 2 3\n",
        "Keys -1 0 0 0\n",
        "Keys 2 0 0 0\n0 1 2 3\n",
        "Keys 1 0 0 0\n0 1 2\n",
        "Keys 1 0 2 0\n0.5\n1 2 3\n",
        "Keys 1 0 2 0\n0 1\n1 x 3\n",
        "Keys 99999999999 0 0 0\n",
        "Keys 1000000 0 0 0\n0 1 2 3\n",
    };
    for (const char* text : cases) keyframetest::ExpectRefused(kvVKFrame_CreateFromFile, text);
}

TEST(VKFrame, TextToBinaryToReadKeepsTheSamples) {
    for (std::int32_t kind : {0, 1, 2}) {
        const std::string text =
            "Keys 4 " + std::to_string(kind) + " 0 1\n0 1 2 3\n0.5 4 -5 6\n1.5 7 8 0\n2 1 2 3\n";
        std::int32_t textKind = -1, looped = -1;
        // The text reader has computed the tangents already, so no recompute is needed before
        // sampling. The values it returns go to the writer as they are, which ties the two formats
        // together.
        kvTKArray* keys = kFiles.ReadText(text, &textKind, &looped);
        ASSERT_NE(keys, nullptr);
        std::int32_t readKind = -1, readLooped = -1;
        kvTKArray* back = kFiles.ReadBinary(kFiles.WriteBinary(keys, textKind, looped), &readKind, &readLooped);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(readKind, kind);
        EXPECT_EQ(readLooped, 1);
        const auto expected = Samples(keys, kind), actual = Samples(back, kind);
        // The loop below indexes both lists by the length of the first, so the lengths must agree
        // before it runs.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) ExpectNear(actual[i], expected[i]);
        Ram_FreeAndNull(&back);
        Ram_FreeAndNull(&keys);
    }
}

TEST(VKFrame, TaggedTextKeys) {
    // One record serves all the blocks. The linear line carries no time, so Time must still be 1
    // after it is read.
    kvVKHermiteKey key = {1.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    {
        const std::string text = "VKFL 1 2 3\nrest";
        auto file = keyframetest::Memory(text);
        EXPECT_TRUE(kvVKFrame_LinearRead(file.get(), &key));
        ExpectNear(key.Value, {1, 2, 3});
        EXPECT_EQ(key.Time, 1.0f);
        char rest[4];
        EXPECT_TRUE(kvVFile_Read(file.get(), rest, 4));  // the line was consumed
        EXPECT_EQ(std::string(rest, 4), "rest");
    }
    {
        const std::string text = "VKFH 1 2 3 4 5 6 7 8 9\n";
        auto file = keyframetest::Memory(text);
        EXPECT_TRUE(kvVKFrame_HermiteRead(file.get(), &key));
        ExpectNear(key.Value, {1, 2, 3});
        ExpectNear(key.InTangent, {4, 5, 6});
        ExpectNear(key.OutTangent, {7, 8, 9});
    }
    // The tag must match exactly, including its case, unlike the tag of a whole text block. Each
    // reader also refuses the other's tag and a line with too few numbers.
    const struct {
        const char* text;
        bool hermite;
    } refused[] = {
        {"", false},           {"VKF", false},         {"VKFH 1 2 3\n", false}, {"VKFL 1 2\n", false},
        {"vkfl 1 2 3\n", false}, {"VKFL", false},      {"VKFL 1 2 3\n", true},  {"VKFH 1 2 3 4 5 6 7 8\n", true},
    };
    for (const auto& c : refused) {
        // A refused line must not leave a half-read key behind: "VKFL 1 2" holds two good numbers,
        // yet Value has to stay as it was.
        kvVKHermiteKey untouched = key;
        auto file = keyframetest::Memory(c.text);
        EXPECT_FALSE(c.hermite ? kvVKFrame_HermiteRead(file.get(), &untouched)
                               : kvVKFrame_LinearRead(file.get(), &untouched))
            << c.text;
        ExpectNear(untouched.Value, key.Value);
    }
}

TEST(VKFrame, WritingRefusesWhatCouldNotReadBack) {
    kvTKArray* keys = Linear({{0, {1, 2, 3}}});
    keyframetest::DiskFile disk;
    auto file = disk.Write();
    // Kind 3 is refused here as it is in the reader, so no block can be written that won't load
    // again.
    EXPECT_FALSE(kvVKFrame_WriteToBinaryFile(file.get(), keys, 3, 0));
    EXPECT_FALSE(kvVKFrame_WriteToBinaryFile(file.get(), nullptr, 0, 0));
    auto readOnly = keyframetest::Memory("");
    EXPECT_FALSE(kvVKFrame_WriteToBinaryFile(readOnly.get(), keys, 0, 0));
    Ram_FreeAndNull(&keys);
}

}  // namespace vkframetest
