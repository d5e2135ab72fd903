#include "engine/Engine/ram.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Blocks this large are always mapped on their own, so the mapped-byte count shows
// exactly when such a block is allocated and when it is freed.
constexpr std::uint32_t kMappedSize = 64u * 1024u * 1024u;

std::size_t MappedBytes() { return mallinfo2().hblkhd; }

TEST(Ram, AllocGivesAWritableBlock) {
    auto* block = static_cast<unsigned char*>(Ram_Alloc(100));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 100);
    EXPECT_EQ(block[99], 0x5A);
    std::free(block);
}

TEST(Ram, AllocClearRoundsUpAndZeroes) {
    // Dirty a chunk of the same size first so a reused chunk would show stale bytes.
    void* dirty = std::malloc(8);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAA, 8);
    std::free(dirty);

    auto* block = static_cast<unsigned char*>(Ram_AllocClear(5));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    std::memset(block, 0x11, 8);  // all eight bytes belong to the block
    std::free(block);
}

TEST(Ram, ReallocOfNullAllocates) {
    auto* block = static_cast<unsigned char*>(Ram_Realloc(nullptr, 16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 16);
    std::free(block);
}

TEST(Ram, ReallocKeepsTheContents) {
    auto* block = static_cast<unsigned char*>(Ram_Alloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<unsigned char*>(Ram_Realloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "abc");
    std::free(block);
}

TEST(Ram, ReallocToZeroFreesAndAnswersNull) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no mapped-block count";
#endif
    const std::size_t before = MappedBytes();
    void* block = Ram_Alloc(kMappedSize);
    ASSERT_NE(block, nullptr);
    ASSERT_GE(MappedBytes(), before + kMappedSize);

    EXPECT_EQ(Ram_Realloc(block, 0), nullptr);
    EXPECT_EQ(MappedBytes(), before);
}

}  // namespace
