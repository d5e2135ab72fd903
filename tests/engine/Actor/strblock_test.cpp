/*
 * Checks a string block through its C functions: growth, lookup, checksum and two file forms, a
 * binary one tagged SBKB and a line-based one tagged SBLK. A block is a header followed by a data
 * area, which holds a table of 32-bit offsets and then the zero-terminated strings; the sizes and
 * offsets expected in the tests follow from that layout. Append receives the address of the block
 * pointer, so the tests go back through the holder's pointer after each append.
 * kvStrBlock_CreateFromFile reads both forms, and the helpers turn blocks into vectors or byte
 * strings that can be compared whole.
 */
#include "engine/Actor/strblock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace strblock_test {

using animfiles::U32;

// Frees the block at scope exit.
struct Block {
    kvStrBlock* block = kvStrBlock_Create();
    Block() = default;
    // This initializer replaces the default one, so no new block is created here. The holder owns
    // b, which is null after a refused read.
    explicit Block(kvStrBlock* b) : block(b) {}
    ~Block() { kvStrBlock_Destroy(&block); }
    // A copy would hold the same pointer, and both destructors would then destroy one block.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// Copies the strings, so the result stays usable after the block has grown or been destroyed. The
// loop stops at Count because an index past it gives null, from which no std::string can be made.
std::vector<std::string> Entries(const kvStrBlock* block) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < block->Count; ++i) out.emplace_back(kvStrBlock_GetString(block, i));
    return out;
}

// A failed write marks the test as failed but the bytes are still returned, so the caller's
// comparison runs as well.
std::string Binary(const kvStrBlock* block) {
    bool ok = false;
    const std::string bytes = animfiles::Written([&](kvVFile* f) { return kvStrBlock_WriteToBinaryFile(block, f); }, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

// Gives null when the bytes are refused. The file object ends with this function, so callers work
// on a block whose file is already gone.
kvStrBlock* Read(const std::string& bytes) {
    animfiles::Reader file(bytes);
    return kvStrBlock_CreateFromFile(file.get());
}

// Measures from the first byte after the header, the same base that the stored offsets use.
std::int32_t OffsetOf(const kvStrBlock* block, std::int32_t index) {
    return static_cast<std::int32_t>(kvStrBlock_GetString(block, index) -
                                     (reinterpret_cast<const char*>(block) + sizeof(kvStrBlock)));
}

class StrBlockTest : public ::testing::Test {
protected:
    // Declared first because the next two members are built from its path. Destruction runs in
    // reverse order, so the folder outlives both of them.
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder cwd_{folder_.path()};
    testfiles::ClientFolder client_{folder_.path()};  // disk files land in the test's folder
    testsupport::EngineErrors errors_;
};

TEST_F(StrBlockTest, AppendPacksOffsetsAfterTheTable) {
    Block b;
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.block->Count, 0);
    EXPECT_EQ(kvStrBlock_GetUsedSize(b.block), 0);
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "abc"));
    EXPECT_EQ(OffsetOf(b.block, 0), 4);
    // 4 bytes of table plus 4 for "abc" with its zero.
    EXPECT_EQ(kvStrBlock_GetUsedSize(b.block), 8);
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "de"));
    // The second entry widens the table to 8 bytes, which pushes "abc" from 4 to 8; "de" follows
    // at 8 + 4 = 12 and ends at 15. An offset or string pointer taken before an append is
    // therefore stale after it.
    EXPECT_EQ(OffsetOf(b.block, 0), 8);
    EXPECT_EQ(OffsetOf(b.block, 1), 12);
    EXPECT_EQ(kvStrBlock_GetUsedSize(b.block), 15);
    EXPECT_EQ(Entries(b.block), (std::vector<std::string>{"abc", "de"}));
    EXPECT_EQ(kvStrBlock_GetString(b.block, 2), nullptr);
    EXPECT_EQ(kvStrBlock_GetString(b.block, -1), nullptr);
}

TEST_F(StrBlockTest, EntriesOf254CharactersFitAndLongerAreRefused) {
    Block b;
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "x"));
    EXPECT_TRUE(kvStrBlock_Append(&b.block, std::string(254, 'a').c_str()));
    EXPECT_FALSE(kvStrBlock_Append(&b.block, std::string(255, 'b').c_str()));
    // The refused append has to leave the block as it was: 8 bytes of table, 2 for "x" and 255 for
    // the long entry with its zero make 265.
    EXPECT_EQ(Entries(b.block), (std::vector<std::string>{"x", std::string(254, 'a')}));
    EXPECT_EQ(kvStrBlock_GetUsedSize(b.block), 8 + 2 + 255);
    EXPECT_TRUE(kvStrBlock_Append(&b.block, ""));
    EXPECT_EQ(Entries(b.block).back(), "");
}

TEST_F(StrBlockTest, FindReturnsTheFirstOfRepeatedEntries) {
    Block b;
    for (const char* s : {"x", "y", "x"}) ASSERT_TRUE(kvStrBlock_Append(&b.block, s));
    std::int32_t index = -7;
    EXPECT_TRUE(kvStrBlock_FindString(b.block, "x", &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(kvStrBlock_FindString(b.block, "y", &index));
    EXPECT_EQ(index, 1);
    // Put back to a marker value, because a search that finds nothing must leave the caller's
    // index untouched. Matching is by case and by whole entry, so neither "X" nor "" is found.
    index = -7;
    EXPECT_FALSE(kvStrBlock_FindString(b.block, "X", &index));
    EXPECT_FALSE(kvStrBlock_FindString(b.block, "", &index));
    EXPECT_EQ(index, -7);
}

// After each entry the running value becomes 3 × (value + sum of the entry's bytes). For "a", "b"
// that is 3 × 97 = 291, then 3 × (291 + 98) = 1167, while the swapped order gives 1173. An empty
// first entry leaves the value at 0, so {"", "a"} ends at 291 too.
TEST_F(StrBlockTest, ChecksumFollowsEntryOrder) {
    const struct {
        std::vector<std::string> entries;
        std::int32_t checksum;
    } cases[] = {
        {{}, 0},
        {{"abc"}, 882},
        {{"a", "b"}, 1167},
        {{"b", "a"}, 3 * (3 * 98 + 97)},
        {{"\xff"}, -3},  // bytes count as signed
        {{"", "a"}, 291},
    };
    for (const auto& c : cases) {
        Block b;
        for (const std::string& s : c.entries) ASSERT_TRUE(kvStrBlock_Append(&b.block, s.c_str()));
        EXPECT_EQ(kvStrBlock_GetChecksum(b.block), c.checksum) << testing::PrintToString(c.entries);
    }
    // Wraps in 32 bits instead of overflowing.
    Block big;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(kvStrBlock_Append(&big.block, std::string(200, '~').c_str()));
    // Unsigned arithmetic wraps by definition, so the expected value is found without signed
    // overflow. 126 is the character code of '~', and each entry adds 200 × 126 = 25200 before the
    // tripling.
    std::uint32_t r = 0;
    for (int i = 0; i < 40; ++i) r = 3u * (r + 200u * 126u);
    EXPECT_EQ(kvStrBlock_GetChecksum(big.block), static_cast<std::int32_t>(r));
}

TEST_F(StrBlockTest, BinaryFormIsTheDataArea) {
    Block empty;
    EXPECT_EQ(Binary(empty.block), std::string("SBKB") + U32(0) + U32(0));
    Block back(Read(Binary(empty.block)));
    ASSERT_NE(back.block, nullptr);
    EXPECT_EQ(back.block->Count, 0);

    Block b;
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "abc"));
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "de"));
    const std::string bytes = Binary(b.block);
    // The offsets count from the start of the data area, not of the file. The explicit length 7 is
    // needed because a string made from the bare literal would stop at its first zero byte.
    EXPECT_EQ(bytes, std::string("SBKB") + U32(2) + U32(15) + U32(8) + U32(12) + std::string("abc\0de\0", 7));
    Block again(Read(bytes));
    ASSERT_NE(again.block, nullptr);
    EXPECT_EQ(Entries(again.block), Entries(b.block));
    EXPECT_EQ(kvStrBlock_GetChecksum(again.block), kvStrBlock_GetChecksum(b.block));
    // A block read back still grows.
    ASSERT_TRUE(kvStrBlock_Append(&again.block, "f"));
    EXPECT_EQ(Entries(again.block), (std::vector<std::string>{"abc", "de", "f"}));
}

TEST_F(StrBlockTest, BinaryWrittenToDiskReadsBack) {
    Block b;
    for (const char* s : {"root", "spine", "head", "spine"}) ASSERT_TRUE(kvStrBlock_Append(&b.block, s));
    const std::string bytes =
        animfiles::WrittenToDisk("names.sbk", [&](kvVFile* f) { return kvStrBlock_WriteToBinaryFile(b.block, f); });
    EXPECT_EQ(bytes, Binary(b.block));
    kvVFile* file = animfiles::OpenOnDisk("names.sbk", VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr);
    Block back(kvStrBlock_CreateFromFile(file));
    // Closing is the caller's job. The entries are compared only afterwards, so the block must not
    // depend on the open file.
    kvVFile_Close(file);
    ASSERT_NE(back.block, nullptr);
    EXPECT_EQ(Entries(back.block), Entries(b.block));
}

TEST_F(StrBlockTest, FailedWritesAreReported) {
    Block b;
    ASSERT_TRUE(kvStrBlock_Append(&b.block, "abc"));
    errors_.Mark();
    EXPECT_FALSE(animfiles::AnswerOnFailedFile([&](kvVFile* f) { return kvStrBlock_WriteToBinaryFile(b.block, f); }));
    EXPECT_FALSE(kvStrBlock_WriteToBinaryFile(b.block, nullptr));
    // A null block is answered like a null or failing file: with false and a reported error, not
    // with a crash.
    EXPECT_FALSE(animfiles::AnswerOnFailedFile([&](kvVFile* f) { return kvStrBlock_WriteToBinaryFile(nullptr, f); }));
    EXPECT_EQ(errors_.Count(), 3);
}

TEST_F(StrBlockTest, BinaryWithDataOutsideItsAreaIsRefused) {
    const std::string abcde = std::string("abc\0de\0", 7);
    // Several rows change one number of the good image, which has count 2, size 15 and offsets 8
    // and 12. Others are consistent except for one rule: in "bytes after the last string" the
    // string ends at 4 + 3 = 7 of 9 bytes, and in "entry of 255 characters" the size 4 + 256 = 260
    // is right, so only the length limit refuses it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"negative count", std::string("SBKB") + U32(0xFFFFFFFF) + U32(0)},
        {"negative size", std::string("SBKB") + U32(1) + U32(0x80000000)},
        {"count without data", std::string("SBKB") + U32(1) + U32(0)},
        {"data without count", std::string("SBKB") + U32(0) + U32(4) + "abc" + std::string(1, '\0')},
        {"table larger than data", std::string("SBKB") + U32(3) + U32(8) + U32(12) + U32(0)},
        {"offset past the end", std::string("SBKB") + U32(2) + U32(15) + U32(8) + U32(99) + abcde},
        {"offset into the table", std::string("SBKB") + U32(2) + U32(15) + U32(0) + U32(12) + abcde},
        {"offsets out of order", std::string("SBKB") + U32(2) + U32(15) + U32(12) + U32(8) + abcde},
        {"negative offset", std::string("SBKB") + U32(2) + U32(15) + U32(8) + U32(0xFFFFFFF0) + abcde},
        {"last string without its zero", std::string("SBKB") + U32(2) + U32(14) + U32(8) + U32(12) + "abc" +
                                             std::string(1, '\0') + "de"},
        {"bytes after the last string", std::string("SBKB") + U32(1) + U32(9) + U32(4) + "ab" + std::string(3, '\0')},
        {"huge size, short file", std::string("SBKB") + U32(1) + U32(0x7FFFFFF0) + U32(4) + "a"},
        {"entry of 255 characters", std::string("SBKB") + U32(1) + U32(260) + U32(4) + std::string(255, 'q') +
                                        std::string(1, '\0')},
        {"unknown tag", std::string("SBKX") + U32(0) + U32(0)},
        {"no tag", "SBK"},
    };
    for (const auto& c : cases) {
        // Marked anew for each row, so that an error from an earlier row cannot satisfy the count
        // below.
        errors_.Mark();
        Block b(Read(c.bytes));
        EXPECT_EQ(b.block, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
}

TEST_F(StrBlockTest, EveryCutOfABinaryBlockIsRefused) {
    Block b;
    for (const char* s : {"one", "two", "three"}) ASSERT_TRUE(kvStrBlock_Append(&b.block, s));
    const std::string bytes = Binary(b.block);
    // Runs from an empty file to one byte short of the whole, so the end falls in the tag, the two
    // numbers, the table and the strings in turn.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Block back(Read(bytes.substr(0, cut)));
        EXPECT_EQ(back.block, nullptr) << cut;
    }
}

TEST_F(StrBlockTest, TextFormReadsItsEntries) {
    // Keywords match in either case, and "\r\n" ends a line as "\n" does. Lines ahead of the count
    // are skipped, but after it a blank line is an entry of its own. A version below 0.F0 gives an
    // empty block and not null, so the pointer alone does not tell it from a file with zero
    // entries.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"plain", "SBLK 0.F0\nStrings 2\nabc\nde\n", {"abc", "de"}},
        {"lines before the count", "SBLK 0.f0\r\n// names\r\nstrings 3\r\nroot\r\nspine x\r\n\r\n", {"root", "spine x", ""}},
        {"later version", "SBLK 1.0\nSTRINGS 1\nz\n", {"z"}},
        {"old version reads nothing", "SBLK 0.EF\nStrings 1\nz\n", {}},
        {"zero entries", "SBLK 0.F0\nStrings 0\nz\n", {}},
        {"negative entries", "SBLK 0.F0\nStrings -4\n", {}},
        {"entries end early", "SBLK 0.F0\nStrings 3\na\nb", {"a", "b"}},
        {"last line without its end", "SBLK 0.F0\nStrings 1\nabc", {"abc"}},
    };
    for (const auto& c : cases) {
        Block b(Read(c.text));
        ASSERT_NE(b.block, nullptr) << c.name;
        EXPECT_EQ(Entries(b.block), c.entries) << c.name;
    }
}

// The limit is one character lower than the 254 that Append takes. The rest of a long line is
// dropped instead of becoming the next entry: the a, b and c lines use up the count of 3, so
// "last" is not read. The cut is silent, hence no errors.
TEST_F(StrBlockTest, LongTextEntriesAreCutTo253Characters) {
    const std::string text = "SBLK 0.F0\nStrings 3\n" + std::string(253, 'a') + "\n" + std::string(254, 'b') + "\n" +
                             std::string(300, 'c') + "\r\nlast\n";
    Block b(Read(text));
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(errors_.Count(), 0);
    EXPECT_EQ(Entries(b.block), (std::vector<std::string>{std::string(253, 'a'), std::string(253, 'b'),
                                                          std::string(253, 'c')}));
}

// Count ends up as the number of lines found, 2, and not the 5 announced. The binary form is
// stricter and refuses a file that stops early.
TEST_F(StrBlockTest, TextEntriesEndingEarlyAreReportedAndKept) {
    Block b(Read("SBLK 0.F0\nStrings 5\none\ntwo\n"));
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(Entries(b.block), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(errors_.Count(), 1);
}

TEST_F(StrBlockTest, TextFormWithoutItsHeaderIsRefused) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no version", "SBLK\nStrings 1\na\n"},
        {"version without minor", "SBLK 0\nStrings 1\na\n"},
        {"no strings line", "SBLK 0.F0\nStringz 1\na\n"},
        {"no count", "SBLK 0.F0\nStrings\na\n"},
        {"count not a number", "SBLK 0.F0\nStrings x\na\n"},
        {"count past 32 bits", "SBLK 0.F0\nStrings 99999999999\na\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        errors_.Mark();
        // Here the result is null, unlike for a readable but old version, which gives an empty
        // block.
        Block b(Read(c.text));
        EXPECT_EQ(b.block, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
}

TEST_F(StrBlockTest, TextReadsBackFromItsBinaryForm) {
    Block text(Read("SBLK 0.F0\nStrings 4\nhip\nknee\nfoot\nknee\n"));
    ASSERT_NE(text.block, nullptr);
    const std::string bytes = Binary(text.block);
    // The extra bytes show where reading stopped. Ending exactly behind the data area lets a block
    // sit inside a larger file with other data after it.
    animfiles::Reader file(bytes + "tail");
    Block back(kvStrBlock_CreateFromFile(file.get()));
    ASSERT_NE(back.block, nullptr);
    EXPECT_EQ(Entries(back.block), (std::vector<std::string>{"hip", "knee", "foot", "knee"}));
    EXPECT_EQ(kvStrBlock_GetChecksum(back.block), kvStrBlock_GetChecksum(text.block));
    EXPECT_EQ(file.Rest(), "tail");  // the reader takes its block and no more
}

}  // namespace strblock_test
