/*
 * Checks an array of time keys held in one memory block: a count, an element size, then elements
 * of that size which each begin with a float time. Make fills arrays and tags their elements, and
 * Times and Tags read them back, so a test sees both the order of the keys and whether the other
 * bytes moved along. Insertion and deletion take the address of the array pointer, so the caller's
 * variable is the one to use afterwards. The binary tests compare the file with the block's layout
 * and then feed the reader damaged or shortened images.
 */
#include "engine/Actor/tkarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/Engine/ram.h"
#include "tests/engine/Actor/keyframefiles.h"
#include "tests/support/engineerrors.h"

namespace tkarraytest {

using keyframetest::Bytes;

// Elements of a time and a tag, so that moves of the bytes after the time show.
struct Tagged {
    // The array takes its key from the start of an element, so time has to stay the first member.
    float time;
    std::int32_t tag;
};

// Tags count up from 100 in insertion order, so they later show which original element ended up
// where. The caller owns the array and frees it with Ram_FreeAndNull.
kvTKArray* Make(std::initializer_list<float> times) {
    kvTKArray* array = kvTKArray_Create(sizeof(Tagged));
    std::int32_t tag = 100;
    for (float time : times) {
        std::int32_t index = -1;
        EXPECT_TRUE(kvTKArray_Insert(&array, time, &index));
        // Looked up only after the insertion, through the array pointer which that call was free
        // to change.
        static_cast<Tagged*>(kvTKArray_Element(array, index))->tag = tag++;
    }
    return array;
}

std::vector<float> Times(const kvTKArray* array) {
    std::vector<float> times;
    for (std::int32_t i = 0; i < array->count; ++i) times.push_back(kvTKArray_ElementTime(array, i));
    return times;
}

std::vector<std::int32_t> Tags(const kvTKArray* array) {
    std::vector<std::int32_t> tags;
    for (std::int32_t i = 0; i < array->count; ++i)
        tags.push_back(static_cast<const Tagged*>(kvTKArray_Element(array, i))->tag);
    return tags;
}

TEST(TKArray, SearchGivesTheKeyAtOrLastBeforeTheTime) {
    kvTKArray* array = Make({0.0f, 1.0f, 2.0f});
    // -1 stands for a time before the first key, and an empty array gives the same answer. A time
    // past the end gives the last index, here 2 for 3.0.
    const struct {
        float time;
        std::int32_t index;
    } cases[] = {{1.0f, 1}, {1.5f, 1}, {-1.0f, -1}, {3.0f, 2}, {0.0f, 0}, {2.0f, 2}, {0.5f, 0}};
    for (const auto& c : cases) EXPECT_EQ(kvTKArray_BinarySearch(array, c.time), c.index) << c.time;
    Ram_FreeAndNull(&array);

    kvTKArray* empty = kvTKArray_Create(sizeof(Tagged));
    EXPECT_EQ(kvTKArray_BinarySearch(empty, 1.0f), -1);
    Ram_FreeAndNull(&empty);
}

TEST(TKArray, InsertionRefusesOnlyKeysTooCloseAfterAnother) {
    // The index is the slot after the last key at or before the time, and it is filled in on
    // refusal too. 1.000005 lies just after the key 1.0, so it is refused with index 2. 0.999995
    // is just as near, but the key before it is 0.0, so it goes in at 1.
    const struct {
        float time;
        bool inserted;
        std::int32_t index;
    } cases[] = {
        {1.000005f, false, 2}, {1.00002f, true, 2}, {0.999995f, true, 1}, {1.0f, false, 2},
        {-0.5f, true, 0},      {5.0f, true, 3},     {0.0f, false, 1},
    };
    for (const auto& c : cases) {
        kvTKArray* array = Make({0.0f, 1.0f, 2.0f});
        // Created after Make, so that only the insertion under test counts towards the single
        // error expected.
        testsupport::EngineErrors errors;
        std::int32_t index = -7;
        EXPECT_EQ(kvTKArray_Insert(&array, c.time, &index), c.inserted) << c.time;
        EXPECT_EQ(index, c.index) << c.time;
        if (c.inserted) {
            ASSERT_EQ(array->count, 4);
            EXPECT_EQ(kvTKArray_ElementTime(array, index), c.time);
            // The new element's tag was not set, so it is taken out before comparing. The other
            // three must have kept their tags while moving.
            std::vector<std::int32_t> tags = Tags(array);
            tags.erase(tags.begin() + index);
            EXPECT_EQ(tags, (std::vector<std::int32_t>{100, 101, 102})) << c.time;
        } else {
            EXPECT_EQ(Times(array), (std::vector<float>{0.0f, 1.0f, 2.0f}));
            EXPECT_EQ(Tags(array), (std::vector<std::int32_t>{100, 101, 102}));
            EXPECT_EQ(errors.Count(), 1);
        }
        Ram_FreeAndNull(&array);
    }
}

TEST(TKArray, InsertionWithoutAnOutIndex) {
    kvTKArray* array = kvTKArray_Create(sizeof(Tagged));
    // The index pointer may be null, for accepted and refused insertions alike.
    EXPECT_TRUE(kvTKArray_Insert(&array, 2.0f, nullptr));
    EXPECT_TRUE(kvTKArray_Insert(&array, 1.0f, nullptr));
    EXPECT_FALSE(kvTKArray_Insert(&array, 2.0f, nullptr));
    EXPECT_EQ(Times(array), (std::vector<float>{1.0f, 2.0f}));
    Ram_FreeAndNull(&array);
}

TEST(TKArray, DeletionMovesTheLaterElementsDown) {
    for (std::int32_t index : {0, 1, 2}) {
        kvTKArray* array = Make({0.0f, 1.0f, 2.0f});
        EXPECT_TRUE(kvTKArray_DeleteElement(&array, index));
        std::vector<std::int32_t> tags = {100, 101, 102};
        // The same removal on a plain vector gives the expected tags for the first, middle and
        // last element.
        tags.erase(tags.begin() + index);
        EXPECT_EQ(Tags(array), tags);
        EXPECT_EQ(array->count, 2);
        Ram_FreeAndNull(&array);
    }
    kvTKArray* single = Make({4.0f});
    EXPECT_TRUE(kvTKArray_DeleteElement(&single, 0));
    // Deleting the only element leaves an array with count 0, which can still be searched and
    // still has to be freed.
    EXPECT_EQ(single->count, 0);
    EXPECT_EQ(kvTKArray_BinarySearch(single, 4.0f), -1);
    Ram_FreeAndNull(&single);
}

TEST(TKArray, EvenSpacingWithTolerance) {
    // The gaps between neighbouring keys must agree. Two keys have a single gap, so 0 and 7 pass
    // even with tolerance 0. For 0, 1, 2.5 the gaps 1 and 1.5 differ by exactly 0.5; those values
    // are exact in binary floating point, so the row at the limit does not hinge on rounding.
    const struct {
        std::initializer_list<float> times;
        float tolerance;
        bool even;
    } cases[] = {
        {{}, 0.0001f, true},
        {{3.0f}, 0.0001f, true},
        {{0.0f, 7.0f}, 0.0f, true},
        {{0.0f, 1.0f, 2.00005f}, 0.0001f, true},
        {{0.0f, 1.0f, 2.0002f}, 0.0001f, false},
        {{0.0f, 1.0f, 2.5f}, 0.5f, true},  // exactly the tolerance passes
        {{0.0f, 1.0f, 2.0f, 3.0f, 4.5f}, 0.0001f, false},
        {{0.0f, 0.5f, 1.0f, 1.5f}, 0.0f, true},
    };
    for (const auto& c : cases) {
        kvTKArray* array = Make(c.times);
        EXPECT_EQ(kvTKArray_IsEvenlySpaced(array, c.tolerance), c.even) << c.times.size();
        Ram_FreeAndNull(&array);
    }
}

TEST(TKArray, CreationRefusesUnusableSizes) {
    testsupport::EngineErrors errors;
    // An element must at least hold its 4-byte time: 3 is refused here and 4 is accepted below.
    for (std::int32_t size : {0, 3, -4}) EXPECT_EQ(kvTKArray_Create(size), nullptr) << size;
    EXPECT_EQ(kvTKArray_CreateEmpty(16, -1), nullptr);
    EXPECT_EQ(kvTKArray_CreateEmpty(0x7FFFFFFF, 0x7FFFFFFF), nullptr);  // count × size beyond any block
    // 16 × 0x10000000 is 2^32, which is 0 in 32-bit arithmetic, so a product formed that way would
    // look like a tiny request.
    EXPECT_EQ(kvTKArray_CreateEmpty(16, 0x10000000), nullptr);
    EXPECT_TRUE(errors.Has("Failure to allocate empty TKArray"));

    kvTKArray* array = kvTKArray_CreateEmpty(4, 3);
    ASSERT_NE(array, nullptr);
    // The elements are counted at once although nothing was inserted, so code that creates an
    // array this way has to fill in the times itself.
    EXPECT_EQ(array->count, 3);
    EXPECT_EQ(array->elementSize, 4);
    Ram_FreeAndNull(&array);
    EXPECT_EQ(array, nullptr);
}

TEST(TKArray, BinaryFormIsTheBlockImageAndReadsBack) {
    kvTKArray* array = Make({0.5f, 1.5f, 4.0f});
    keyframetest::DiskFile disk;
    {
        // Kept in an inner scope so that the writer is gone before the bytes are fetched from
        // disk.
        auto file = disk.Write();
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(kvTKArray_WriteToBinaryFile(array, file.get()));
    }
    const std::string bytes = disk.Bytes();
    // 8 + 3 × 8 = 32 bytes: the count at 0, the element size at 4, the first time at 8 with its
    // tag at 12, and the third time at 8 + 2 × 8 = 24.
    ASSERT_EQ(bytes.size(), 8u + 3u * sizeof(Tagged));
    EXPECT_EQ(keyframetest::U32At(bytes, 0), 3u);
    EXPECT_EQ(keyframetest::U32At(bytes, 4), sizeof(Tagged));
    EXPECT_EQ(keyframetest::F32At(bytes, 8), 0.5f);
    EXPECT_EQ(keyframetest::U32At(bytes, 12), 100u);
    EXPECT_EQ(keyframetest::F32At(bytes, 24), 4.0f);

    auto file = disk.Read();
    kvTKArray* back = kvTKArray_CreateFromBinaryFile(file.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->elementSize, std::int32_t(sizeof(Tagged)));
    EXPECT_EQ(Times(back), Times(array));
    EXPECT_EQ(Tags(back), Tags(array));
    Ram_FreeAndNull(&back);
    Ram_FreeAndNull(&array);
}

TEST(TKArray, EmptyArrayRoundTrips) {
    kvTKArray* array = kvTKArray_Create(12);
    keyframetest::DiskFile disk;
    {
        auto file = disk.Write();
        EXPECT_TRUE(kvTKArray_WriteToBinaryFile(array, file.get()));
    }
    EXPECT_EQ(disk.Bytes().size(), 8u);
    auto file = disk.Read();
    kvTKArray* back = kvTKArray_CreateFromBinaryFile(file.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0);
    // With no elements in the file, the header alone carries the element size.
    EXPECT_EQ(back->elementSize, 12);
    Ram_FreeAndNull(&back);
    Ram_FreeAndNull(&array);
}

TEST(TKArray, BinaryReaderRefusesSizesTheFileCannotHold) {
    // The message shows which stage refuses. The header rows fail on their two numbers alone:
    // 0x40000000 × 16 is 2^34, which is 0 in 32 bits. 0x00100000 × 1024 is 2^30, which fits, so
    // that row gets as far as the body and fails on the 64 bytes present. The last row is one byte
    // short of 3 × 8 = 24.
    const struct {
        std::uint32_t count;
        std::uint32_t size;
        std::size_t bodyBytes;
        const char* message;
    } cases[] = {
        {1, 0, 0, "Failure to binary read TKArray header"},
        {1, 3, 3, "Failure to binary read TKArray header"},
        {0x40000000, 16, 16, "Failure to binary read TKArray header"},  // count × size overflows
        {0x80000000u, 4, 16, "Failure to binary read TKArray header"},  // a negative count
        {4, 0x80000000u, 16, "Failure to binary read TKArray header"},  // a negative size
        {0x00100000, 1024, 64, "Failure to binary read TKArray body"},  // more than the file holds
        {3, 8, 23, "Failure to binary read TKArray body"},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.U32(c.count).U32(c.size);
        bytes.data.append(c.bodyBytes, '\x11');
        testsupport::EngineErrors errors;
        auto file = keyframetest::Memory(bytes.data);
        EXPECT_EQ(kvTKArray_CreateFromBinaryFile(file.get()), nullptr) << c.count << " " << c.size;
        EXPECT_TRUE(errors.Has(c.message)) << c.count << " " << c.size;
    }
}

TEST(TKArray, TruncatedImagesAreRefused) {
    kvTKArray* array = Make({0.0f, 1.0f});
    keyframetest::DiskFile disk;
    {
        auto file = disk.Write();
        ASSERT_TRUE(kvTKArray_WriteToBinaryFile(array, file.get()));
    }
    const std::string bytes = disk.Bytes();
    // The whole image takes 8 + 2 × 8 = 24 bytes, so lengths 0 to 23 are tried, the first 8 of
    // them ending inside the header.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        auto file = keyframetest::Memory(cut);
        EXPECT_EQ(kvTKArray_CreateFromBinaryFile(file.get()), nullptr) << length;
    }
    Ram_FreeAndNull(&array);
}

TEST(TKArray, WriteToAFailingStreamIsAFailure) {
    kvTKArray* array = Make({0.0f});
    // A file over memory takes no writes here, which makes the write fail without touching the
    // disk.
    auto readOnly = keyframetest::Memory("");
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvTKArray_WriteToBinaryFile(array, readOnly.get()));
    EXPECT_TRUE(errors.Has("Failure to write binary TKArray data"));
    Ram_FreeAndNull(&array);
}

}  // namespace tkarraytest
