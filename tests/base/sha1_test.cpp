/*
 * Checks the SHA-1 code against known digests and against itself, feeding the same bytes whole, in
 * pieces and from files. A context goes through Sha1Init, any number of updates, Sha1Final and
 * then Sha1GetDigest; the helpers wrap that order and turn digests into hex text for comparison.
 * Further tests look inside the context at the bit count and the wiped fields, and cover null
 * arguments and files that cannot be read.
 */
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

namespace {

std::string Hex(const SHA1DIGEST& digest) {
    std::string text;
    // Two hex digits and the terminating null; the zero padding in the format keeps a byte such as
    // 0x0a two digits wide.
    char pair[3];
    for (std::uint8_t byte : digest.bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string DigestOf(const std::string& message) {
    SHA1DIGEST digest{};
    EXPECT_TRUE(HashMemory(message.data(), static_cast<std::uint32_t>(message.size()), &digest));
    return Hex(digest);
}

// The message fed in pieces of the given sizes, cycling, on one context.
std::string DigestInPieces(const std::string& message, const std::vector<std::size_t>& sizes) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    std::size_t at = 0;
    // The sizes must hold at least one entry above zero: an empty list would divide by zero, and
    // zeros alone would never advance. An empty message skips the loop.
    for (std::size_t i = 0; at < message.size(); ++i) {
        // The last piece is cut to what remains: 200 bytes with sizes {150, 200} go in as 150 and
        // 50.
        const std::size_t size = std::min(sizes[i % sizes.size()], message.size() - at);
        Sha1Update(&context, message.data() + at, static_cast<std::uint32_t>(size));
        at += size;
    }
    Sha1Final(&context);
    SHA1DIGEST digest{};
    EXPECT_TRUE(Sha1GetDigest(&context, &digest));
    return Hex(digest);
}

// Bytes with no period near the block size, so a misplaced block shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // This xorshift state must start above zero, or every byte would be zero. The fixed start
    // gives the same bytes on each run.
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

constexpr const char* kEmpty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr const char* kAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";

TEST(Sha1, PublishedVectors) {
    EXPECT_EQ(DigestOf(""), kEmpty);
    EXPECT_EQ(DigestOf("abc"), kAbc);
    // This message is 56 bytes long, so its padding spills into a second block.
    EXPECT_EQ(DigestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Sha1, OneMillionAsFedInUnevenPieces) {
    const std::string million(1000000, 'a');
    // The pieces 1 and 63 fill one block together, 64 meets an empty buffer and 65 leaves a byte
    // over. A full cycle is 104286 bytes, 30 past a block boundary, so the next cycle meets the
    // blocks at other offsets.
    EXPECT_EQ(DigestInPieces(million, {1, 63, 64, 65, 4093, 100000}), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Lengths round the padding's edges: 55 bytes fit the length in the last block, 56 need one more.
TEST(Sha1, LengthsAtThePaddingEdges) {
    // Padding takes one marker byte and eight length bytes: 55 + 9 = 64 just fits. 119 and 120
    // repeat that edge one block later, as 119 + 9 = 128.
    const struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},  {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {57, "f08f24908d682555111be7ff6f004e78283d989a"},  {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},  {119, "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {120, "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    for (const auto& c : cases) EXPECT_EQ(DigestOf(std::string(c.length, 'a')), c.digest) << c.length << " bytes";
}

TEST(Sha1, PiecesGiveTheSameDigestAsOnePiece) {
    const std::string message = Pattern(1000);
    const std::string whole = DigestOf(message);
    for (std::size_t piece : {1u, 63u, 64u, 65u}) EXPECT_EQ(DigestInPieces(message, {piece}), whole) << piece;
}

TEST(Sha1, EverySplitIntoTwoPiecesAgrees) {
    const std::string message = Pattern(200);
    const std::string whole = DigestOf(message);
    for (std::size_t split = 0; split <= message.size(); ++split) {
        // Split 0 is replaced by the full size, so the message goes in as one piece. The second
        // size is clipped to the rest.
        ASSERT_EQ(DigestInPieces(message, {split == 0 ? message.size() : split, message.size()}), whole)
            << "split at " << split;
    }
}

TEST(Sha1, BitCountCarriesIntoTheHighHalf) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    context.count[0] = 0xFFFFFFF0u;  // as if 2^29 - 2 bytes had gone before
    Sha1Update(&context, "abcd", 4);
    // Four bytes add 32 bits: 0xFFFFFFF0 + 0x20 leaves 0x10 in the low half and carries 1 into the
    // high half.
    EXPECT_EQ(context.count[0], 0x10u);
    EXPECT_EQ(context.count[1], 1u);
}

TEST(Sha1, FinalWipesTheBufferAndChainingWords) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    Sha1Update(&context, "abc", 3);
    Sha1Final(&context);

    const std::uint8_t zeros[64] = {};
    EXPECT_EQ(std::memcmp(context.buffer, zeros, sizeof context.buffer), 0);
    EXPECT_EQ(std::memcmp(context.state, zeros, sizeof context.state), 0);
    SHA1DIGEST digest{};
    // The digest must still be readable after the wipe, so it cannot be taken from the buffer or
    // the chaining words.
    ASSERT_TRUE(Sha1GetDigest(&context, &digest));
    EXPECT_EQ(Hex(digest), kAbc);
}

TEST(Sha1, ContextIsReusableAfterReset) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    Sha1Update(&context, "something else entirely", 23);
    Sha1Final(&context);
    // Sha1Final has zeroed the chaining words, so a new message needs this reset to begin from the
    // proper starting values.
    Sha1Reset(&context);
    Sha1Update(&context, "abc", 3);
    Sha1Final(&context);
    SHA1DIGEST digest{};
    ASSERT_TRUE(Sha1GetDigest(&context, &digest));
    EXPECT_EQ(Hex(digest), kAbc);
}

TEST(Sha1, NullArgumentsAreRefused) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    Sha1Final(&context);
    EXPECT_FALSE(Sha1GetDigest(&context, nullptr));

    SHA1DIGEST untouched;
    // The fill pattern makes any write by the refused call visible.
    std::memset(untouched.bytes, 0xAB, sizeof untouched.bytes);
    EXPECT_FALSE(Sha1GetDigest(nullptr, &untouched));
    for (std::uint8_t byte : untouched.bytes) EXPECT_EQ(byte, 0xAB);

    // HashMemory accepts a null digest, unlike Sha1GetDigest, and null data of length zero counts
    // as the empty message.
    EXPECT_TRUE(HashMemory("abc", 3, nullptr));
    SHA1DIGEST digest{};
    EXPECT_TRUE(HashMemory(nullptr, 0, &digest));
    EXPECT_EQ(Hex(digest), kEmpty);
}

TEST(Sha1, HashMemoryDataMatchesHashMemory) {
    const std::string message = Pattern(777);
    SHA1DIGEST a{}, b{};
    EXPECT_TRUE(HashMemory(message.data(), static_cast<std::uint32_t>(message.size()), &a));
    EXPECT_TRUE(HashMemoryData(message.data(), static_cast<std::uint32_t>(message.size()), &b));
    EXPECT_EQ(a, b);
}

// The file's digest through the context, as a caller of Sha1HashFile computes it.
bool FileDigest(const std::string& path, SHA1DIGEST* digest) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    // Sha1HashFile only feeds the context; starting and finishing it stay with the caller. On
    // failure the digest is left unwritten.
    if (!Sha1HashFile(&context, path.c_str())) return false;
    Sha1Final(&context);
    return Sha1GetDigest(&context, digest);
}

TEST(Sha1HashFile, FilesRoundTheReadChunkMatchTheirMemoryDigest) {
    testfiles::TempFolder folder;
    // The sizes sit just below, at and just above 524800 bytes, then at two such chunks plus 17
    // bytes. The empty file must succeed too.
    for (std::size_t size : {0u, 1u, 524799u, 524800u, 524801u, 2u * 524800u + 17u}) {
        const std::string bytes = Pattern(size);
        const auto path = folder / ("file" + std::to_string(size));
        testfiles::WriteFile(path, bytes);

        SHA1DIGEST fromFile{}, fromMemory{};
        ASSERT_TRUE(FileDigest(path.string(), &fromFile)) << size;
        HashMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &fromMemory);
        EXPECT_EQ(Hex(fromFile), Hex(fromMemory)) << size << " bytes";
    }
}

TEST(Sha1HashFile, ContinuesTheMessageOnTheContext) {
    testfiles::TempFolder folder;
    testfiles::WriteFile(folder / "tail", "c");
    SHA1CONTEXT context;
    Sha1Init(&context);
    Sha1Update(&context, "ab", 2);
    // The file's "c" follows the "ab" already fed. Restarting the context here would give the
    // digest of "c" alone.
    ASSERT_TRUE(Sha1HashFile(&context, (folder / "tail").c_str()));
    Sha1Final(&context);
    SHA1DIGEST digest{};
    Sha1GetDigest(&context, &digest);
    EXPECT_EQ(Hex(digest), kAbc);
}

TEST(Sha1HashFile, UnopenablePathsLeaveTheContextAlone) {
    testfiles::TempFolder folder;
    SHA1CONTEXT context;
    // A pattern instead of Sha1Init means that even a fresh initialisation by the failing call
    // would show up in the comparison.
    std::memset(&context, 0x5C, sizeof context);
    SHA1CONTEXT before;
    std::memcpy(&before, &context, sizeof context);

    EXPECT_FALSE(Sha1HashFile(&context, (folder / "missing.dat").c_str()));
    EXPECT_FALSE(Sha1HashFile(&context, nullptr));
    EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0);
    EXPECT_FALSE(Sha1HashFile(nullptr, (folder / "missing.dat").c_str()));
}

// A failed read delivers no bytes, just like the end of an empty file, so the two must be told
// apart for this to answer false.
TEST(Sha1HashFile, ReadErrorAnswersFalse) {
    testfiles::TempFolder folder;
    SHA1CONTEXT context;
    Sha1Init(&context);
    // fopen accepts a folder here; the reads are what fail.
    EXPECT_FALSE(Sha1HashFile(&context, folder.path().c_str()));
}

}  // namespace
